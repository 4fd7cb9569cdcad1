/*
 * Checks the what() text of four gripper control exceptions, and that each throw is caught by its
 * own handler and not by another's. The messages embed the number given to the constructor, zero
 * and negative values included. TimeoutException passes its text through unchanged, even when it
 * is empty.
 */
#include "GripperInBootloaderNotFoundException.h"
#include "GripperNotFoundException.h"
#include "InvalidGripperModeException.h"
#include "TimeoutException.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Gripper;

namespace {

struct MessageCase
{
    std::function<void()> raise;
    std::string message;
};

class ControlExceptionMessageTest : public ::testing::TestWithParam<MessageCase>
{
};

// Which of the four classes a thrown exception is caught as.
template <typename Exception>
int caughtAs()
{
    // Handlers are tried in order, so a class derived from one listed earlier would land in that
    // earlier handler and return its number instead. A throw matching none of the three reaches
    // the std::exception handler.
    try {
        throw Exception(1);
    } catch (const GripperNotFoundException&) {
        return 0;
    } catch (const InvalidGripperModeException&) {
        return 2;
    } catch (const GripperInBootloaderNotFoundException&) {
        return 3;
    } catch (const std::exception&) {
        return -1;
    }
}

} // namespace

TEST_P(ControlExceptionMessageTest, WhatIsTheMessage)
{
    try {
        GetParam().raise();
        // Reached only if raise returns without throwing.
        FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ControlExceptionMessageTest,
    ::testing::Values(MessageCase{[] { throw GripperNotFoundException(7); }, "Gripper with ID 7 not found"},
                      MessageCase{[] { throw GripperNotFoundException(0); }, "Gripper with ID 0 not found"},
                      MessageCase{[] { throw GripperNotFoundException(-3); }, "Gripper with ID -3 not found"},
                      MessageCase{[] { throw InvalidGripperModeException(2); }, "Gripper mode 2 not found"},
                      MessageCase{[] { throw GripperInBootloaderNotFoundException(9); },
                                  "Gripper with ID 9 is not in bootloader mode."},
                      MessageCase{[] { throw TimeoutException("Timeout while waiting"); }, "Timeout while waiting"},
                      MessageCase{[] { throw TimeoutException(""); }, ""}));

TEST(ControlExceptionTest, EachIsCaughtByItsOwnHandlerOnly)
{
    EXPECT_EQ(caughtAs<GripperNotFoundException>(), 0);
    EXPECT_EQ(caughtAs<InvalidGripperModeException>(), 2);
    EXPECT_EQ(caughtAs<GripperInBootloaderNotFoundException>(), 3);
    // Thrown directly and not through caughtAs, since this constructor takes a string.
    try {
        throw TimeoutException("t");
    } catch (const GripperNotFoundException&) {
        FAIL();
    } catch (const TimeoutException& e) {
        EXPECT_STREQ(e.what(), "t");
    }
}
