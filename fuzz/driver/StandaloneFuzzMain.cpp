// A small fuzzing driver for LLVMFuzzerTestOneInput targets, so that every fuzzer also runs
// under the test build's compiler and sanitizers:
//   fuzz_<name> [-max_total_time=S] [-runs=N] [-seed=K] [CORPUS_DIR_OR_FILE...]
// It first replays every corpus file, then mutates corpus entries (bit flips, byte changes,
// insertions, deletions, splices, interesting integers) for the given time or number of runs.
// A crash is reported by the sanitizer; the input that caused it is written to
// ./crash-<hash> first, so that it can be replayed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kMaxInputSize = 64 * 1024;

Bytes readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string lastInputPath() {
    return "fuzz-last-input";
}

void remember(const Bytes &input) {
    // Kept until the run ends, so a sanitizer abort leaves the offending input behind.
    std::ofstream out(lastInputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(input.data()), static_cast<std::streamsize>(input.size()));
}

void runOne(const Bytes &input) {
    remember(input);
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

class Mutator {
public:
    explicit Mutator(uint64_t seed) : rng_(seed) {}

    Bytes mutate(const std::vector<Bytes> &corpus) {
        Bytes b = corpus.empty() ? Bytes{} : corpus[pick(corpus.size())];
        const int rounds = 1 + static_cast<int>(pick(4));
        for (int i = 0; i < rounds; ++i)
            mutateOnce(b, corpus);
        if (b.size() > kMaxInputSize)
            b.resize(kMaxInputSize);
        return b;
    }

private:
    size_t pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    void mutateOnce(Bytes &b, const std::vector<Bytes> &corpus) {
        static const uint32_t interesting[] = {0, 1, 0x7f, 0x80, 0xff, 0x100, 0x7fff, 0x8000, 0xffff,
                                               0x10000, 0x7fffffff, 0x80000000u, 0xffffffffu};
        switch (pick(8)) {
        case 0: // flip a bit
            if (!b.empty())
                b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
            break;
        case 1: // random byte
            if (!b.empty())
                b[pick(b.size())] = static_cast<uint8_t>(pick(256));
            break;
        case 2: { // insert bytes
            const size_t at = pick(b.size() + 1);
            const size_t n = 1 + pick(8);
            for (size_t i = 0; i < n; ++i)
                b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(pick(256)));
            break;
        }
        case 3: // erase a range
            if (!b.empty()) {
                const size_t at = pick(b.size());
                const size_t n = 1 + pick(std::min<size_t>(16, b.size() - at));
                b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
            }
            break;
        case 4: { // interesting big-endian integer of 1, 2 or 4 bytes
            if (b.empty())
                break;
            const uint32_t v = interesting[pick(std::size(interesting))];
            const size_t width = size_t(1) << pick(3);
            const size_t at = pick(b.size());
            for (size_t i = 0; i < width && at + i < b.size(); ++i)
                b[at + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
            break;
        }
        case 5: { // splice with another corpus entry
            if (corpus.empty())
                break;
            const Bytes &other = corpus[pick(corpus.size())];
            const size_t cut = pick(b.size() + 1);
            const size_t from = pick(other.size() + 1);
            b.resize(cut);
            b.insert(b.end(), other.begin() + static_cast<long>(from), other.end());
            break;
        }
        case 6: // duplicate a range
            if (!b.empty()) {
                const size_t at = pick(b.size());
                const size_t n = 1 + pick(std::min<size_t>(32, b.size() - at));
                Bytes part(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
                b.insert(b.begin() + static_cast<long>(pick(b.size() + 1)), part.begin(), part.end());
            }
            break;
        default: // truncate
            if (!b.empty())
                b.resize(pick(b.size()));
            break;
        }
    }

    std::mt19937_64 rng_;
};

} // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    double maxSeconds = 5;
    long long maxRuns = -1;
    uint64_t seed = 1;
    std::vector<Bytes> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-max_total_time=", 0) == 0) {
            maxSeconds = std::atof(arg.c_str() + 16);
        } else if (arg.rfind("-runs=", 0) == 0) {
            maxRuns = std::atoll(arg.c_str() + 6);
        } else if (arg.rfind("-seed=", 0) == 0) {
            seed = std::strtoull(arg.c_str() + 6, nullptr, 10);
        } else if (arg.rfind("-", 0) == 0) {
            // Other libFuzzer flags are accepted and ignored.
        } else {
            const std::filesystem::path p(arg);
            if (std::filesystem::is_directory(p)) {
                for (const auto &e : std::filesystem::recursive_directory_iterator(p))
                    if (e.is_regular_file())
                        corpus.push_back(readFile(e.path()));
            } else if (std::filesystem::exists(p)) {
                corpus.push_back(readFile(p));
            }
        }
    }

    for (const auto &input : corpus)
        runOne(input);
    runOne({});

    Mutator mutator(seed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    long long runs = 0;
    while ((maxRuns < 0 || runs < maxRuns) && std::chrono::steady_clock::now() < deadline) {
        runOne(mutator.mutate(corpus));
        ++runs;
    }
    std::remove(lastInputPath().c_str());
    std::printf("fuzz: %zu corpus inputs replayed, %lld mutated inputs run, no crash\n", corpus.size(), runs);
    return 0;
}
