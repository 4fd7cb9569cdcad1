/*
 * Tests parseCommandLineParameters on argument lists that begin with a program name. Accepted
 * lists must yield the expected values in all four fields. Refused ones must throw
 * InvalidParameterException with an exact message. The cases fix defaults of 63352, 63353, 0 and
 * false, and accept both "--opt value" and "--opt=value". A later -p replaces an earlier one, and
 * a -p with no value leaves the defaults in place. Every refused value of an option, out of range
 * or not a number, gives that option's same message.
 */
#include "app/CommandLineParameters.h"
#include "app/InvalidParameterException.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    QStringList arguments;
    int port;
    int xmlrpcPort;
    int websocketPort;
    bool considerToolPort;
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase>
{
};

struct RefusedCase
{
    QStringList arguments;
    std::string message;
};

class RefusedCommandLineTest : public ::testing::TestWithParam<RefusedCase>
{
};

// This is the message for the main port; the other two options use the same text with their own
// names.
const std::string portMessage = "Command line parameter \"port number\" should an integer in range [1025, 65535]";

} // namespace

TEST_P(ParseCommandLineTest, ReadsTheOptions)
{
    const ParseCase& c = GetParam();
    // The first entry is the program name, not an option.
    const CommandLineParameters parameters = parseCommandLineParameters(QStringList{"gripper_driver"} + c.arguments);
    EXPECT_EQ(parameters.port, c.port);
    EXPECT_EQ(parameters.xmlrpcPort, c.xmlrpcPort);
    EXPECT_EQ(parameters.websocketPort, c.websocketPort);
    EXPECT_EQ(parameters.considerToolPort, c.considerToolPort);
}

// "-xp" sets the main port here, while "--xp" and "--xmlrpc-port" set the xmlrpc port. A websocket
// port of 0 is accepted through --websocket-port, though 80 is refused through --wp.
INSTANTIATE_TEST_SUITE_P(
    Options, ParseCommandLineTest,
    ::testing::Values(ParseCase{{}, 63352, 63353, 0, false},
                      ParseCase{{"--verbose", "-p", "7000"}, 7000, 63353, 0, false},
                      ParseCase{{"-xp", "7000"}, 7000, 63353, 0, false},
                      ParseCase{{"-p", "7000", "-p", "7001"}, 7001, 63353, 0, false},
                      ParseCase{{"--xp", "7002", "--wp=7003", "--considerToolPort"}, 63352, 7002, 7003, true},
                      ParseCase{{"--port=1025", "--xmlrpc-port", "65535", "--websocket-port", "0"}, 1025, 65535, 0,
                                false},
                      ParseCase{{"-p"}, 63352, 63353, 0, false}));

TEST_P(RefusedCommandLineTest, ThrowsWithTheOptionsValueName)
{
    const RefusedCase& c = GetParam();
    try {
        parseCommandLineParameters(QStringList{"gripper_driver"} + c.arguments);
        // This line is reached only if parsing returned normally. Any other exception type is not
        // caught and fails the test.
        FAIL() << "no exception";
    } catch (const InvalidParameterException& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedCommandLineTest,
    ::testing::Values(
        RefusedCase{{"-p", "1024"}, portMessage},
        RefusedCase{{"-p", "65536"}, portMessage},
        RefusedCase{{"-p", "abc"}, portMessage},
        RefusedCase{{"-p", "0"}, portMessage},
        RefusedCase{{"--xp", "80"},
                    "Command line parameter \"xmlrpc port number\" should an integer in range [1025, 65535]"},
        RefusedCase{{"--wp", "80"},
                    "Command line parameter \"websocket port number\" should an integer in range [1025, 65535]"}));
