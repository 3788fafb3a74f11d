/*
 * Runs single filters between an input and an output queue and checks when they start, what they
 * move and how they report failure, cancelling and closing. An object added to the input starts an
 * idle filter; its block hands a result or an error to the finish handler, after which the output
 * queue is filled or the input left as it was, and the completion block is called. Tests wait by
 * spinning the run loop until enough completions have arrived, and add a fixed pause where
 * something must not happen.
 */
#include "analytics/kit/TLKQueue.h"
#include "analytics/kit/TLKQueueFilter.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "tests/analytics/RecordingKitLogger.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace pravon {
namespace {


// One call of the completion block as it arrived; the error is empty after a success.
struct Completion {
    QVariant output;
    std::optional<Error> error;
};

// The filter's blocks capture the fixture, so a filter made here must not outlive it; the tests
// keep theirs in local variables.
class QueueFilter : public ::testing::Test {
protected:
    // A filter whose block upper-cases its input text (or fails / throws on request), recording
    // each completion.
    std::shared_ptr<TLKQueueFilter> makeFilter(bool active, std::shared_ptr<DispatchQueue> queue = nullptr) {
        auto filter = TLKQueueFilter::queueFilter(
            input, output, active, std::move(queue),
            [this](TLKQueueFilter &f, const QVariant &in, TLKQueueFilter::FinishHandler finish) {
                // Counted before the outcome is decided, so runs that fail or throw are included.
                ++blockRuns;
                if (in.toString() == "fail")
                    return finish(f, QVariant(), Error(QStringLiteral("test"), 7));
                // Leaves without calling finish, so the filter itself has to end the execution.
                if (in.toString() == "throw")
                    throw std::runtime_error("boom");
                finish(f, in.toString().toUpper(), std::nullopt);
            });
        filter->setCompletionBlock([this](TLKQueueFilter &, const QVariant &out, const std::optional<Error> &e) {
            completions.push_back({out, e});
        });
        return filter;
    }
    QStringList outputs() const {
        QStringList texts;
        // Reads without removing, and leaves the stop flag alone so that the walk reaches the end
        // of the queue.
        output->enumerateObjects([&](const QVariant &o, std::uint64_t, bool *) { texts << o.toString(); });
        return texts;
    }

    test::ScopedRecordingKitLogger log;
    std::shared_ptr<TLKQueue> input = TLKQueue::queue();
    std::shared_ptr<TLKQueue> output = TLKQueue::queue();
    std::vector<Completion> completions;
    int blockRuns = 0;
};

// Nothing calls execute() here: the additions start the filter, and being active it carries on
// until the input is empty.
TEST_F(QueueFilter, ActiveFilterDrainsItsInputInOrder) {
    auto filter = makeFilter(true, DispatchQueue::makeSerial(QStringLiteral("filter-test")));
    for (const char *o : {"a", "b", "c"})
        input->enqueueObject(QString::fromLatin1(o));
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 3; }));
    EXPECT_EQ(outputs(), QStringList({"A", "B", "C"}));
    EXPECT_TRUE(input->isEmpty());
    EXPECT_FALSE(filter->isExecuting());
    EXPECT_EQ(filter->type(), TLKQueueFilter::Type::Transform);
}

// The first addition starts the inactive filter once. "b" then stays in the input until execute()
// asks for it.
TEST_F(QueueFilter, InactiveFilterHandlesOneObjectPerRequest) {
    auto filter = makeFilter(false);
    input->enqueueObject("a");
    input->enqueueObject("b");
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 1; }));
    // Time in which an unwanted second run would show itself.
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(outputs(), QStringList({"A"}));
    filter->execute();
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(outputs(), QStringList({"A", "B"}));
}

TEST_F(QueueFilter, CannotExecuteReportsAtOnceAndClosedReportsNothing) {
    auto filter = makeFilter(true);
    EXPECT_FALSE(filter->executeAfter(std::nullopt)); // empty input
    // Checked without spinning: the refusal is reported before executeAfter returns.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions[0].output.isValid());
    EXPECT_EQ(completions[0].error->code, TLKQueueFilter::CannotExecute);
    filter->setSuspended(true);
    input->enqueueObject("a");
    EXPECT_EQ(blockRuns, 0);
    // Closing comes before resuming, so that "a" is waiting and the filter is no longer suspended
    // when execute() is called. Only the closed state can then keep the block from running.
    filter->close();
    filter->setSuspended(false);
    filter->execute();
    test::spinFor(std::chrono::milliseconds(50));
    // Still the one completion from the start: after close() not even CannotExecute is reported.
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(blockRuns, 0);
}

TEST_F(QueueFilter, FailuresLeaveTheInputAndStopTheDefaultFilter) {
    auto filter = makeFilter(true);
    input->enqueueObject("fail");
    input->enqueueObject("b");
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 1; }));
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(completions.size(), 1u);
    // The block's own error arrives unchanged.
    EXPECT_EQ(completions[0].error->code, 7);
    // An object leaves the input only once it has been handled successfully, so "fail" is still at
    // the head with "b" behind it. Without a proceed handler the filter stops there and does not
    // retry.
    EXPECT_EQ(input->count(), 2u);
    EXPECT_TRUE(output->isEmpty());

}

TEST_F(QueueFilter, ThrownExceptionBecomesAnErrorAndTheFilterStaysUsable) {
    auto filter = makeFilter(true);
    input->enqueueObject(QStringLiteral("throw"));
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 1; }));
    EXPECT_EQ(completions[0].error->code, TLKQueueFilter::ExecutionException);
    // The exception's text travels in userInfo, which is how it can be told from other failures of
    // the same code.
    EXPECT_EQ(completions[0].error->userInfo.value(TLKQueueFilter::ExceptionKey).toString(), "boom");
    EXPECT_EQ(input->peekObject().toString(), "throw");
    // The failed object has to be removed by hand; otherwise it would still be the head and the
    // next run would throw again.
    input->dequeueObject();
    input->enqueueObject(QStringLiteral("c")); // the idle filter starts on the addition
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 2; }));
    EXPECT_FALSE(completions[1].error);
    EXPECT_EQ(outputs(), QStringList({"C"}));
}

TEST_F(QueueFilter, ProceedHandlerThatClearsTheStopFlagRetriesTheSameHead) {
    auto filter = makeFilter(true);
    int judged = 0;
    // Clears the flag on the first and second failure and sets it on the third, so the block runs
    // three times on the same object, which then still sits in the input.
    filter->setProceedErrorHandler([&](const Error &, bool *stop) { *stop = ++judged >= 3; });
    input->enqueueObject("fail");
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 3; }));
    EXPECT_EQ(blockRuns, 3);
    EXPECT_EQ(input->count(), 1u);
}

TEST_F(QueueFilter, DequeueRateSpacesExecutions) {
    auto filter = makeFilter(true);
    // The value is in seconds between starts: 0.3 keeps two starts at least 300 ms apart.
    filter->setDequeueRate(0.3);
    std::vector<DispatchTimePoint> starts;
    // Replaces the fixture's completion block and notes each execution's start time, as the filter
    // keeps it.
    filter->setCompletionBlock([&](TLKQueueFilter &f, const QVariant &, const std::optional<Error> &) {
        starts.push_back(*f.lastExecutedTime());
    });
    for (int i = 0; i < 3; ++i)
        input->enqueueObject(i);
    ASSERT_TRUE(test::spinUntil([&] { return starts.size() == 3; }));
    EXPECT_GE(starts[1] - starts[0], std::chrono::milliseconds(300));
    EXPECT_GE(starts[2] - starts[1], std::chrono::milliseconds(300));
    filter->setDequeueRate(0);
    // With a rate of zero there is no earliest time for the next start.
    EXPECT_FALSE(filter->nextDispatchTime().has_value());
}

TEST_F(QueueFilter, CancelBeforeTheStartSkipsTheBlock) {
    auto queue = DispatchQueue::makeSerial(QStringLiteral("cancel-test"));
    auto filter = makeFilter(true, queue);
    filter->setDequeueRate(0.5);
    // From the end of "a" on, the filter's queue is held until the test has cancelled: "b"'s start,
    // due half a second later, waits behind it however slowly the test gets to its cancel.
    const auto cancelled = std::make_shared<DispatchSemaphore>();
    filter->setCompletionBlock([&](TLKQueueFilter &, const QVariant &out, const std::optional<Error> &e) {
        completions.push_back({out, e});
        // Only the first completion blocks the queue; later ones must let it run. The semaphore is
        // captured by shared pointer, so it stays valid for the waiting task even if the test ends
        // early, and the wait is limited to 60 seconds.
        if (completions.size() == 1)
            queue->async([cancelled] { cancelled->wait(std::chrono::seconds(60)); });
    });
    input->enqueueObject("a");
    input->enqueueObject("b");
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 1; }));
    // An execution counts as running from when it is scheduled, so cancel() has something to act
    // on before the block has started.
    ASSERT_TRUE(filter->isExecuting()); // "b" waits for its start time
    filter->cancel();
    // Released only after cancel(), because from here on the start of "b" may go ahead.
    cancelled->signal();
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(blockRuns, 1);
    EXPECT_EQ(completions[1].error->code, TLKQueueFilter::UserCancelledCode);
    EXPECT_EQ(input->peekObject().toString(), "b");
    // The cancelled state ends with the execution it applied to.
    EXPECT_FALSE(filter->isCancelled());
    // An idle filter ignores cancel; the next execution runs normally.
    filter->cancel();
    // Removes the half-second spacing. The cancelled object is still the head, so this execution
    // handles "b".
    filter->setDequeueRate(0);
    filter->execute();
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 3; }));
    EXPECT_FALSE(completions[2].error);
}

// The block calls finish synchronously between setting and clearing a flag. A completion called
// from within finish would find the flag set.
TEST_F(QueueFilter, CompletionNeverRunsInsideTheFinishHandler) {
    bool insideFinish = false;
    bool completedInside = false;
    auto filter = TLKQueueFilter::queueFilter(
        input, output, true, DispatchQueue::main(),
        [&](TLKQueueFilter &f, const QVariant &in, TLKQueueFilter::FinishHandler finish) {
            insideFinish = true;
            finish(f, in, std::nullopt);
            insideFinish = false;
        },
        [&](TLKQueueFilter &, const QVariant &, const std::optional<Error> &) {
            completedInside = completedInside || insideFinish;
            completions.push_back({});
        });
    input->enqueueObject(1);
    ASSERT_TRUE(test::spinUntil([&] { return completions.size() == 1; }));
    EXPECT_FALSE(completedInside);
}

TEST_F(QueueFilter, FactoriesTransformTestAndProduce) {
    auto nothing = TLKQueueFilter::transformQueueFilter(input, output, true, nullptr,
                                                        [](const QVariant &) { return QVariant(); });
    input->enqueueObject(1);
    // An invalid result from the transform means "nothing to pass on": the object is used up and
    // the output stays empty.
    ASSERT_TRUE(test::spinUntil([&] { return input->isEmpty() && !nothing->isExecuting(); }));
    EXPECT_TRUE(output->isEmpty());
    nothing->close();

    auto in2 = TLKQueue::queue();
    // Objects for which the test returns false are dropped from the input, so of 1 to 4 only 2 and
    // 4 reach the output.
    auto test = TLKQueueFilter::testQueueFilter(in2, output, true, nullptr,
                                                [](const QVariant &o) { return o.toInt() % 2 == 0; });
    for (int i = 1; i <= 4; ++i)
        in2->enqueueObject(i);
    ASSERT_TRUE(test::spinUntil([&] { return in2->isEmpty() && !test->isExecuting(); }));
    EXPECT_EQ(output->count(), 2u);
    // The producer below writes to the same queue, and its checks count from zero.
    output->dequeueAllObjects();

    int produced = 0;
    auto producer = TLKQueueFilter::producerQueueFilter(output, true, nullptr, [&](const QVariant &in) {
        // A producer has no input queue, so its block is given an invalid variant.
        EXPECT_FALSE(in.isValid());
        return QVariant(++produced);
    });
    EXPECT_EQ(producer->type(), TLKQueueFilter::Type::Producer);
    // With no input queue to react to, the producer is started by hand. Although active, it makes
    // one object per request and does not repeat.
    producer->execute();
    ASSERT_TRUE(test::spinUntil([&] { return output->count() == 1; }));
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(produced, 1);
}

TEST_F(QueueFilter, NamedProperties) {
    auto filter = makeFilter(true);
    EXPECT_FALSE(filter->propertyForKey("x").isValid());
    EXPECT_EQ(filter->dequeueRate(), 0.0);
    filter->setProperty(5, "x");
    EXPECT_EQ(filter->propertyForKey("x"), QVariant(5));
    // Storing an invalid variant clears the name, which then reads like one that was never set.
    filter->setProperty(QVariant(), "x");
    EXPECT_FALSE(filter->propertyForKey("x").isValid());
}

// The rate is an ordinary named property and may hold text or a truth value. Text counts by its
// leading number, so " 1.5 seconds" gives 1.5 and "none" gives 0, which means no spacing.
TEST_F(QueueFilter, DequeueRateIsReadInTheKitsNumberForm) {
    auto filter = makeFilter(true);
    const struct {
        QVariant stored;
        double rate;
    } cases[] = {
        {0.25, 0.25}, {QStringLiteral("2"), 2.0}, {QStringLiteral(" 1.5 seconds"), 1.5},
        {QStringLiteral("none"), 0.0}, {true, 1.0},
    };
    for (const auto &c : cases) {
        filter->setProperty(c.stored, TLKQueueFilter::DequeueRateKey);
        EXPECT_EQ(filter->dequeueRate(), c.rate) << c.stored.toString().toStdString();
    }
}

} // namespace
} // namespace pravon
