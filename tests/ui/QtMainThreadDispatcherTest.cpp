/*
 * Checks how QtMainThreadDispatcher brings closures to the GUI thread: post only queues them, the
 * event loop runs them later in posting order, and destroying the dispatcher discards what is
 * still queued. The tests create the application object first and turn the loop themselves through
 * waitUntil or processEvents.
 */
#include "ui/QtMainThreadDispatcher.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

TEST(QtMainThreadDispatcher, PostFromGuiThreadRunsOnALaterTurn)
{
    fendral::test::coreApp();
    QtMainThreadDispatcher dispatcher;
    bool ran = false;
    dispatcher.post([&ran]() { ran = true; });
    EXPECT_FALSE(ran) << "post never runs the closure itself";
    EXPECT_TRUE(fendral::test::waitUntil([&ran]() { return ran; }));
}

TEST(QtMainThreadDispatcher, ClosuresFromAWorkerRunOnTheGuiThreadInPostingOrder)
{
    fendral::test::coreApp();
    QtMainThreadDispatcher dispatcher;
    std::vector<int> order;
    std::vector<QThread*> threads;
    QThread* worker = QThread::create([&dispatcher, &order, &threads]() {
        for (int i = 0; i < 50; ++i) {
            dispatcher.post([i, &order, &threads]() {
                order.push_back(i);
                threads.push_back(QThread::currentThread());
            });
        }
    });
    worker->start();
    // Waiting blocks the GUI thread, so all 50 closures are queued before the first one runs. Only
    // the GUI thread then touches the two vectors, which is why they need no lock.
    worker->wait();
    delete worker;

    ASSERT_TRUE(fendral::test::waitUntil([&order]() { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], QCoreApplication::instance()->thread());
    }
}

TEST(QtMainThreadDispatcher, DestroyingDropsQueuedClosuresUnrunAndFreesTheirCaptures)
{
    fendral::test::coreApp();
    auto captured = std::make_shared<int>(7);
    bool ran = false;
    {
        auto dispatcher = std::make_unique<QtMainThreadDispatcher>();
        core::IMainThreadDispatcher* asInterface = dispatcher.get();
        asInterface->post([captured, &ran]() { ran = true; });
        // One owner is the local pointer, the other the queued closure. The count of 1 at the end
        // shows that the closure was destroyed too.
        EXPECT_EQ(captured.use_count(), 2);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(captured.use_count(), 1);
}

TEST(QtMainThreadDispatcher, InterfaceIsReachableByName)
{
    fendral::test::coreApp();
    QtMainThreadDispatcher dispatcher;
    QObject* object = &dispatcher;
    EXPECT_EQ(qobject_cast<core::IMainThreadDispatcher*>(object),
              static_cast<core::IMainThreadDispatcher*>(&dispatcher));
}
