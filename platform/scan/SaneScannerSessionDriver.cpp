/*
 * Runs one scanner through the SANE C API, from opening its handle to closing it. open() stores
 * the handle and caches the options the session needs, found by their standard names. units(),
 * selectUnit() and configure() work from that cache, which selectUnit() and configure() refill
 * when a change they made alters the scanner's options. startFrame() and read() then deliver the
 * image data. Library calls hold the process-wide lock, except in cancel(), which takes only
 * handleMutex_; handle_ changes only while both are held.
 */
#include "platform/scan/SaneScannerSessionDriver.h"

#include "platform/scan/SaneLibrary.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pravon {

namespace {

// The option numbers the session uses; -1 when the scanner has no such option.
struct OptionIndex {
    int index = -1;
    // Memory of the library, not owned here. It is valid only while the scanner is open, so
    // methods test handle_ before they use a cached option.
    const SANE_Option_Descriptor *descriptor = nullptr;
    bool exists() const { return index >= 0 && descriptor; }
    bool settable() const {
        // An option can exist and still be inactive under the current settings, for example a
        // depth that applies to one mode only; setting it then would fail.
        return exists() && SANE_OPTION_IS_SETTABLE(descriptor->cap) && SANE_OPTION_IS_ACTIVE(descriptor->cap);
    }
    bool readable() const {
        // SANE_CAP_SOFT_DETECT marks a value that software can read back.
        return exists() && SANE_OPTION_IS_ACTIVE(descriptor->cap) && (descriptor->cap & SANE_CAP_SOFT_DETECT);
    }
};

SANE_Handle saneHandle(void *handle) {
    return static_cast<SANE_Handle>(handle);
}

double numberOfWord(const SANE_Option_Descriptor &descriptor, SANE_Word word) {
    // SANE_Fixed keeps 16 fractional bits in the word: 19660800 is 300.0 and 32768 is 0.5. Integer
    // options hold the number itself.
    return descriptor.type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

SANE_Word wordOfNumber(const SANE_Option_Descriptor &descriptor, double value) {
    // The reverse of numberOfWord(). Integer options get the nearest whole number, so 10.6 becomes
    // 11 rather than 10.
    return descriptor.type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(std::lround(value));
}

// The option's number range (list or range); nullopt when it has no constraint.
std::optional<std::pair<double, double>> numberBounds(const SANE_Option_Descriptor &descriptor) {
    if (descriptor.constraint_type == SANE_CONSTRAINT_RANGE && descriptor.constraint.range)
        return std::pair(numberOfWord(descriptor, descriptor.constraint.range->min),
                         numberOfWord(descriptor, descriptor.constraint.range->max));
    // Element 0 of a SANE word list is the count of the values after it. It must be above zero
    // here, because list[1] is read next.
    if (descriptor.constraint_type == SANE_CONSTRAINT_WORD_LIST && descriptor.constraint.word_list &&
        descriptor.constraint.word_list[0] > 0) {
        const SANE_Word *list = descriptor.constraint.word_list;
        double low = numberOfWord(descriptor, list[1]), high = low;
        // The list need not be sorted, so all values are compared: {3, 300, 75, 600} gives the
        // bounds 75 and 600.
        for (SANE_Word i = 1; i <= list[0]; ++i) {
            low = std::min(low, numberOfWord(descriptor, list[i]));
            high = std::max(high, numberOfWord(descriptor, list[i]));
        }
        return std::pair(low, high);
    }
    return std::nullopt;
}

QStringList stringList(const SANE_Option_Descriptor &descriptor) {
    QStringList values;
    // The library ends its string lists with a null pointer. An option with another kind of
    // constraint yields an empty list.
    if (descriptor.constraint_type == SANE_CONSTRAINT_STRING_LIST && descriptor.constraint.string_list)
        for (const SANE_String_Const *value = descriptor.constraint.string_list; *value; ++value)
            values.append(QString::fromUtf8(*value));
    return values;
}

} // namespace

// A default slot has index -1, so assigning a fresh Options forgets all that was found before.
struct SaneScannerSessionDriver::Options {
    OptionIndex source, resolution, mode, depth, preview, pageLoaded, tlX, tlY, brX, brY;
};

std::shared_ptr<SaneScannerSessionDriver> SaneScannerSessionDriver::make() {
    return std::shared_ptr<SaneScannerSessionDriver>(new SaneScannerSessionDriver());
}

SaneScannerSessionDriver::SaneScannerSessionDriver() : options_(std::make_unique<Options>()) {}

SaneScannerSessionDriver::~SaneScannerSessionDriver() {
    // close() takes the library lock, so the last reference to a driver must not be dropped by a
    // thread that already holds it.
    close();
}

// Sorts a source into a unit type by words in its lower-cased name. The order of the tests
// matters: "Negative Film" also contains "film", so the negative test has to come before the
// positive one. "ADF Duplex" is a feeder, and a name that matches nothing, even an empty one,
// counts as a flatbed.
ScanFunctionalUnitType SaneScannerSessionDriver::unitTypeOfSource(const QString &source) {
    const QString name = source.toLower();
    if (name.contains(QLatin1String("adf")) || name.contains(QLatin1String("feeder")) ||
        name.contains(QLatin1String("duplex")))
        return ScanFunctionalUnitType::DocumentFeeder;
    if (name.contains(QLatin1String("negative")))
        return ScanFunctionalUnitType::NegativeTransparency;
    if (name.contains(QLatin1String("transparen")) || name.contains(QLatin1String("slide")) ||
        name.contains(QLatin1String("film")) || name.contains(QLatin1String("tma")))
        return ScanFunctionalUnitType::PositiveTransparency;
    return ScanFunctionalUnitType::Flatbed;
}

Status SaneScannerSessionDriver::open(const QString &deviceName) {
    std::lock_guard lock(SaneLibrary::mutex());
    // This catches a second open() on the same driver, which would otherwise overwrite the handle
    // and leave the first one open. A scanner held elsewhere is reported by sane_open instead.
    if (handle_)
        return Error::make(ScannerErrorDomain, ScannerStatus::DeviceBusy,
                           QStringLiteral("The session is open"));
    const Result<const SaneLibrary *> started = SaneLibrary::ensureInitialised();
    if (!started)
        return started.error();
    const SaneLibrary *sane = started.value();
    SANE_Handle handle = nullptr;
    const QByteArray name = deviceName.toUtf8();
    const SANE_Status status = sane->sane_open(name.constData(), &handle);
    if (status != SANE_STATUS_GOOD)
        return sane->error(status, QStringLiteral("The scanner did not open"));
    {
        // cancel() reads both fields under handleMutex_ alone, so they are set together under it.
        // It is held just for the two assignments, not during the slow sane_open.
        std::lock_guard handleLock(handleMutex_);
        sane_ = sane;
        handle_ = handle;
    }
    // Needs the stored handle and the library lock, which is still held here.
    readOptions();
    return Status::success();
}

// Fills the cache from the scanner's option descriptors, after clearing what it held. The object
// behind options_ is assigned to, not replaced, so references to its slots stay valid across a
// call; configure() depends on this. The caller holds the library lock and has a scanner open.
void SaneScannerSessionDriver::readOptions() {
    *options_ = Options();
    SANE_Handle handle = saneHandle(handle_);
    // Option 0 is the one SANE reserves for the number of options, so the walk starts at 1 and
    // ends at the first index without a descriptor.
    for (SANE_Int index = 1;; ++index) {
        const SANE_Option_Descriptor *descriptor = sane_->sane_get_option_descriptor(handle, index);
        if (!descriptor)
            break;
        if (!descriptor->name)
            continue;
        const OptionIndex found{int(index), descriptor};
        const char *name = descriptor->name;
        const auto is = [name](const char *wanted) { return std::strcmp(name, wanted) == 0; };
        // A name alone is not enough: the type is checked too, because values are later passed
        // through an untyped pointer. For numbers the size must be one SANE_Word, since
        // setNumber() hands over exactly one and an array option would read past it.
        if (is(SANE_NAME_SCAN_SOURCE) && descriptor->type == SANE_TYPE_STRING)
            options_->source = found;
        else if (is(SANE_NAME_SCAN_RESOLUTION) &&
                 (descriptor->type == SANE_TYPE_INT || descriptor->type == SANE_TYPE_FIXED) &&
                 descriptor->size == sizeof(SANE_Word))
            options_->resolution = found;
        else if (is(SANE_NAME_SCAN_MODE) && descriptor->type == SANE_TYPE_STRING)
            options_->mode = found;
        else if (is(SANE_NAME_BIT_DEPTH) && descriptor->type == SANE_TYPE_INT &&
                 descriptor->size == sizeof(SANE_Word))
            options_->depth = found;
        else if (is(SANE_NAME_PREVIEW) && descriptor->type == SANE_TYPE_BOOL)
            options_->preview = found;
        else if (is(SANE_NAME_PAGE_LOADED) && descriptor->type == SANE_TYPE_BOOL)
            options_->pageLoaded = found;
        else if ((descriptor->type == SANE_TYPE_INT || descriptor->type == SANE_TYPE_FIXED) &&
                 descriptor->size == sizeof(SANE_Word) && descriptor->unit == SANE_UNIT_MM) {
            // Only corners measured in millimetres get here, as the scan settings give the area in
            // that unit. With a scanner that measures in pixels the corner slots stay empty, so no
            // area is described or set.
            if (is(SANE_NAME_SCAN_TL_X))
                options_->tlX = found;
            else if (is(SANE_NAME_SCAN_TL_Y))
                options_->tlY = found;
            else if (is(SANE_NAME_SCAN_BR_X))
                options_->brX = found;
            else if (is(SANE_NAME_SCAN_BR_Y))
                options_->brY = found;
        }
    }
}

std::vector<ScanFunctionalUnit> SaneScannerSessionDriver::units() {
    std::lock_guard lock(SaneLibrary::mutex());
    std::vector<ScanFunctionalUnit> units;
    if (!handle_)
        return units;
    if (options_->source.exists()) {
        for (const QString &source : stringList(*options_->source.descriptor)) {
            // Just the type and the source name are filled in here; resolutions and area can
            // depend on the chosen source, so they come from selectUnit().
            ScanFunctionalUnit unit;
            unit.type = unitTypeOfSource(source);
            unit.sourceName = source;
            units.push_back(unit);
        }
    }
    // Reached with an empty list when there is no source option or it names no choices. The
    // default unit has no source name that selectUnit() could set.
    if (units.empty())
        units.push_back(ScanFunctionalUnit());
    return units;
}

// Builds the description from the cached options alone, without a call into the library. It
// therefore describes whatever source was current when readOptions() last ran, and selectUnit()
// has to switch the source first.
ScanFunctionalUnit SaneScannerSessionDriver::describeUnit(ScanFunctionalUnitType type,
                                                          const QString &source) {
    ScanFunctionalUnit unit;
    unit.type = type;
    unit.sourceName = source;
    if (options_->resolution.exists()) {
        const SANE_Option_Descriptor &descriptor = *options_->resolution.descriptor;
        ScanResolutionChoices &choices = unit.supportedResolutions;
        if (descriptor.constraint_type == SANE_CONSTRAINT_RANGE && descriptor.constraint.range) {
            choices.isRange = true;
            // Rounded inwards so that both whole numbers lie inside the range: 49.5 to 1200.7
            // becomes 50 to 1200.
            choices.minimum = int(std::ceil(numberOfWord(descriptor, descriptor.constraint.range->min)));
            choices.maximum = int(std::floor(numberOfWord(descriptor, descriptor.constraint.range->max)));
            // A quantum of 0 means that SANE sets no step, and it is passed on as 0. A fraction
            // below one half rounds to 0 as well.
            choices.step =
                std::max(0, int(std::lround(numberOfWord(descriptor, descriptor.constraint.range->quant))));
        } else if (descriptor.constraint_type == SANE_CONSTRAINT_WORD_LIST &&
                   descriptor.constraint.word_list) {
            for (SANE_Word i = 1; i <= descriptor.constraint.word_list[0]; ++i)
                choices.values.push_back(
                    int(std::lround(numberOfWord(descriptor, descriptor.constraint.word_list[i]))));
            // std::unique drops only neighbouring duplicates, so the values must be sorted first.
            // Rounding can create such duplicates: 600, 299.7 and 300 end as 300 and 600.
            std::sort(choices.values.begin(), choices.values.end());
            choices.values.erase(std::unique(choices.values.begin(), choices.values.end()),
                                 choices.values.end());
        }
    }
    if (options_->tlX.exists() && options_->brX.exists() && options_->tlY.exists() &&
        options_->brY.exists()) {
        const auto x = numberBounds(*options_->tlX.descriptor),
                   right = numberBounds(*options_->brX.descriptor);
        const auto y = numberBounds(*options_->tlY.descriptor),
                   bottom = numberBounds(*options_->brY.descriptor);
        // One corner without bounds leaves the origin and size at their defaults, rather than
        // giving a half-known area.
        if (x && right && y && bottom) {
            unit.originXMM = x->first;
            unit.originYMM = y->first;
            // The widest area runs from the smallest left edge to the largest right edge: with tlX
            // from 0 and brX up to 215.9, the width is 215.9 mm. Contradictory bounds give 0, not
            // a negative size.
            unit.physicalWidthMM = std::max(0.0, right->second - x->first);
            unit.physicalHeightMM = std::max(0.0, bottom->second - y->first);
        }
    }
    unit.canPerformOverviewScan = options_->preview.settable();
    return unit;
}

// Switches the scanner to the wanted source and then describes it. The scanner must be open. Type
// and source name are taken over from the argument, while the other values come from the scanner's
// options.
Result<ScanFunctionalUnit> SaneScannerSessionDriver::selectUnit(const ScanFunctionalUnit &wanted) {
    std::lock_guard lock(SaneLibrary::mutex());
    SANE_Handle handle = saneHandle(handle_);
    if (!handle)
        return Error::make(ScannerErrorDomain, ScannerStatus::Invalid,
                           QStringLiteral("The session is not open"));
    if (options_->source.settable() && !wanted.sourceName.isEmpty()) {
        QByteArray value = wanted.sourceName.toUtf8();
        // The option's size counts the closing zero byte, and the library may write the value it
        // chose back into the buffer. It is therefore padded to the full size: "ADF" needs 4
        // bytes, but with an option size of 32 it gets 32.
        value.resize(std::max<qsizetype>(value.size() + 1, options_->source.descriptor->size), '\0');
        SANE_Int info = 0;
        const SANE_Status status = sane_->sane_control_option(handle, options_->source.index,
                                                              SANE_ACTION_SET_VALUE, value.data(), &info);
        if (status != SANE_STATUS_GOOD)
            return sane_->error(status, QStringLiteral("The scanner did not select its unit"));
        // Another source can bring other resolutions and a different area, so the options are read
        // again before the unit is described.
        if (info & SANE_INFO_RELOAD_OPTIONS)
            readOptions();
    }
    return describeUnit(wanted.type, wanted.sourceName);
}

std::optional<bool> SaneScannerSessionDriver::documentLoaded() {
    std::lock_guard lock(SaneLibrary::mutex());
    SANE_Handle handle = saneHandle(handle_);
    if (!handle || !options_->pageLoaded.readable())
        return std::nullopt;
    SANE_Bool loaded = SANE_FALSE;
    // A failed query counts as not knowing, the same as a scanner without such an option, so
    // callers get no error from here.
    if (sane_->sane_control_option(handle, options_->pageLoaded.index, SANE_ACTION_GET_VALUE, &loaded,
                                   nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    return loaded == SANE_TRUE;
}

// Applies the settings one after another: preview, mode, depth, resolution, area. The first
// refusal ends the call, and what was set before it stays set on the scanner. Options the scanner
// lacks or has inactive are passed over without an error.
Status SaneScannerSessionDriver::configure(const ScanSettings &settings) {
    std::lock_guard lock(SaneLibrary::mutex());
    SANE_Handle handle = saneHandle(handle_);
    if (!handle)
        return Error::make(ScannerErrorDomain, ScannerStatus::Invalid,
                           QStringLiteral("The session is not open"));
    // Sets one number option within its bounds; a scanner that rounds the value is fine.
    const auto setNumber = [&](OptionIndex &option, double value) -> Status {
        if (!option.settable())
            return Status::success();
        // A resolution of 2400 on a scanner that ends at 1200 is sent as 1200. For a word list
        // only the two ends count: 200 with the choices 150 and 300 goes out as 200.
        if (const auto bounds = numberBounds(*option.descriptor))
            value = std::clamp(value, bounds->first, bounds->second);
        // A word of its own, because the library may write the value it really used back into it.
        SANE_Word word = wordOfNumber(*option.descriptor, value);
        SANE_Int info = 0;
        const SANE_Status status =
            sane_->sane_control_option(handle, option.index, SANE_ACTION_SET_VALUE, &word, &info);
        if (status != SANE_STATUS_GOOD)
            return sane_->error(status, QStringLiteral("The scanner refused a setting"));
        // Setting one option can change the bounds of the next, so a later call of this lambda
        // must see fresh descriptors. `option` refers to a slot in *options_ and stays valid
        // through the refill.
        if (info & SANE_INFO_RELOAD_OPTIONS)
            readOptions();
        return Status::success();
    };
    if (options_->preview.settable()) {
        SANE_Bool preview = settings.preview ? SANE_TRUE : SANE_FALSE;
        const SANE_Status status = sane_->sane_control_option(handle, options_->preview.index,
                                                              SANE_ACTION_SET_VALUE, &preview, nullptr);
        if (status != SANE_STATUS_GOOD)
            return sane_->error(status, QStringLiteral("The scanner refused the preview setting"));
    }
    if (options_->mode.settable()) {
        const QStringList modes = stringList(*options_->mode.descriptor);
        const QString wanted = settings.color ? QStringLiteral("color") : QStringLiteral("gray");
        QString chosen;
        for (const QString &mode : modes)
            if (mode.compare(wanted, Qt::CaseInsensitive) == 0)
                chosen = mode;
        // Runs only to effect when no name matched exactly, and then the first name containing the
        // word wins: with "Lineart" and "24bit Color", a colour scan takes "24bit Color". The
        // short "gr" matches both "Gray" and "Grey".
        for (const QString &mode : modes)
            if (chosen.isEmpty() &&
                mode.contains(settings.color ? QLatin1String("color") : QLatin1String("gr"),
                              Qt::CaseInsensitive))
                chosen = mode;
        // With no fitting name the scanner keeps its current mode, and the call goes on.
        if (!chosen.isEmpty()) {
            QByteArray value = chosen.toUtf8();
            value.resize(std::max<qsizetype>(value.size() + 1, options_->mode.descriptor->size), '\0');
            SANE_Int info = 0;
            const SANE_Status status = sane_->sane_control_option(handle, options_->mode.index,
                                                                  SANE_ACTION_SET_VALUE, value.data(), &info);
            if (status != SANE_STATUS_GOOD)
                return sane_->error(status, QStringLiteral("The scanner refused the colour mode"));
            if (info & SANE_INFO_RELOAD_OPTIONS)
                readOptions();
        }
    }
    // Zero or less means that the caller asks for no particular depth; the resolution below
    // follows the same rule.
    if (settings.bitDepth > 0)
        if (const Status set = setNumber(options_->depth, settings.bitDepth); !set)
            return set;
    if (settings.resolution > 0)
        if (const Status set = setNumber(options_->resolution, settings.resolution); !set)
            return set;
    // Both sides must be positive, or the scanner's current area stays. The settings give a corner
    // and a size, whereas SANE wants two corners: 100 by 50 mm at (10, 20) becomes (10, 20) and
    // (110, 70).
    if (settings.areaWidthMM > 0 && settings.areaHeightMM > 0) {
        // The corners in an order that never makes the area empty on the way.
        for (auto [option, value] :
             {std::pair{&options_->tlX, settings.areaXMM}, std::pair{&options_->tlY, settings.areaYMM},
              std::pair{&options_->brX, settings.areaXMM + settings.areaWidthMM},
              std::pair{&options_->brY, settings.areaYMM + settings.areaHeightMM}})
            if (const Status set = setNumber(*option, value); !set)
                return set;
    }
    return Status::success();
}

// Starts a frame and translates its description. A status other than success becomes the error's
// code unchanged, which is how a caller can tell a warming-up scanner from an empty feeder.
Result<ScanFrameParameters> SaneScannerSessionDriver::startFrame() {
    std::lock_guard lock(SaneLibrary::mutex());
    SANE_Handle handle = saneHandle(handle_);
    if (!handle)
        return Error::make(ScannerErrorDomain, ScannerStatus::Invalid,
                           QStringLiteral("The session is not open"));
    const SANE_Status status = sane_->sane_start(handle);
    if (status != SANE_STATUS_GOOD)
        return sane_->error(status, QStringLiteral("The scan did not start"));
    SANE_Parameters parameters{};
    // Asked after sane_start, because before it SANE gives only an estimate of the parameters.
    const SANE_Status read = sane_->sane_get_parameters(handle, &parameters);
    if (read != SANE_STATUS_GOOD)
        return sane_->error(read, QStringLiteral("The scan's parameters could not be read"));
    ScanFrameParameters frame;
    switch (parameters.format) {
    case SANE_FRAME_GRAY:
        frame.format = ScanFrameFormat::Gray;
        break;
    case SANE_FRAME_RGB:
        frame.format = ScanFrameFormat::RGB;
        break;
    case SANE_FRAME_RED:
        frame.format = ScanFrameFormat::Red;
        break;
    case SANE_FRAME_GREEN:
        frame.format = ScanFrameFormat::Green;
        break;
    case SANE_FRAME_BLUE:
        frame.format = ScanFrameFormat::Blue;
        break;
    // A format outside the five above is refused, since its bytes could not be interpreted by the
    // caller.
    default:
        return Error::make(
            ScannerErrorDomain, ScannerStatus::Invalid,
            QStringLiteral("The scanner sends frames of an unknown kind (%1)").arg(int(parameters.format)));
    }
    frame.lastFrame = parameters.last_frame == SANE_TRUE;
    frame.bytesPerLine = parameters.bytes_per_line;
    frame.pixelsPerLine = parameters.pixels_per_line;
    // SANE gives -1 when the height is not known in advance, as with a hand-held scanner, and that
    // value is passed on as it is.
    frame.lines = parameters.lines;
    frame.depth = parameters.depth;
    return frame;
}

// Blocks until the scanner has data, and holds the library lock all that time, so calls for other
// scanners wait too. The buffer must have room for `capacity` bytes.
Result<int> SaneScannerSessionDriver::read(std::uint8_t *buffer, int capacity) {
    std::lock_guard lock(SaneLibrary::mutex());
    SANE_Handle handle = saneHandle(handle_);
    if (!handle)
        return Error::make(ScannerErrorDomain, ScannerStatus::Invalid,
                           QStringLiteral("The session is not open"));
    SANE_Int length = 0;
    const SANE_Status status = sane_->sane_read(handle, buffer, capacity, &length);
    // The normal end of a frame, turned into a successful 0 so that a read loop can stop without
    // treating it as an error.
    if (status == SANE_STATUS_EOF)
        return 0;
    if (status != SANE_STATUS_GOOD)
        return sane_->error(status, QStringLiteral("The scan ended"));
    if (length <= 0) // a scanner that answers nothing without the end: read again
        return Error::make(ScannerErrorDomain, ScannerStatus::IOError,
                           QStringLiteral("The scanner sent nothing"));
    return std::min<int>(length, capacity);
}

void SaneScannerSessionDriver::cancel() {
    // The library allows the cancellation at any time, from any thread, without the lock.
    std::lock_guard handleLock(handleMutex_);
    // The library lock must not be taken here: a blocked read() holds it, and the cancellation
    // would wait for the very call it is meant to end. handleMutex_ is enough to keep close() from
    // closing the handle during this call. Without an open scanner nothing happens.
    if (handle_)
        sane_->sane_cancel(saneHandle(handle_));
}

void SaneScannerSessionDriver::close() {
    // The library lock comes first and handleMutex_ second, as in open(); the opposite order in
    // one of them could deadlock. Taking the first also waits for a running read() to finish.
    std::lock_guard lock(SaneLibrary::mutex());
    std::lock_guard handleLock(handleMutex_);
    // Makes a second close() harmless, such as the one from the destructor after an explicit call.
    if (!handle_)
        return;
    // Ends a scan that may still be under way before its handle goes.
    sane_->sane_cancel(saneHandle(handle_));
    sane_->sane_close(saneHandle(handle_));
    // From here on the other methods see a closed session, and open() can be called again.
    handle_ = nullptr;
}

} // namespace pravon
