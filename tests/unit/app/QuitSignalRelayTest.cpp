/*
 * Writes one byte to a pipe whose read end the relay watches. It then expects the application loop
 * to quit with code 0 and the relay to report that a quit was requested.
 */
#include "app/QuitSignalRelay.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(QuitSignalRelayTest, ByteOnThePipeQuitsAndIsRemembered)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QuitSignalRelay relay(fds[0]);
    EXPECT_FALSE(relay.quitRequested());

    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    // If the relay never quits the loop, this ends it after 5 seconds with code 2, and the next
    // check fails.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(relay.quitRequested());

    ::close(fds[0]);
    ::close(fds[1]);
}
