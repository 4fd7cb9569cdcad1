/*
 * Checks the Dto JSON functions on gripper status records. The tests cover pretty-printed writing,
 * leaving out null fields, required-field checks, reading back through strict and permissive
 * mappers, parsing error messages and their positions, and file input and output. Records are
 * built from raw 0 to 255 gripper values, which Gripper::findPercentageNormFromGripperValue turns
 * into percentages before anything is written.
 */
#include "GrippersStatusDto.h"
#include "dto/dto/oatpp_object_mappers/Dto.h"
#include "service/GripperUnitConversions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The expected texts below fit value × 100 / 255: 128 gives 50.196…, 1 gives 0.392…, 200 gives
// 78.431…, 254 gives 99.607…, and 255 gives 100.
std::shared_ptr<GripperStatusDto> status(bool activated, int position, int positionEcho, int speed, int force,
                                         std::uint8_t objectFlag)
{
    auto record = std::make_shared<GripperStatusDto>();
    record->activated = activated;
    record->currentPosition = Gripper::findPercentageNormFromGripperValue(position);
    record->targetPosition = Gripper::findPercentageNormFromGripperValue(positionEcho);
    record->targetSpeed = Gripper::findPercentageNormFromGripperValue(speed);
    record->targetForce = Gripper::findPercentageNormFromGripperValue(force);
    record->objectFlag = objectFlag;
    return record;
}

// Wraps the records in the map that becomes the top-level "grippers" member.
std::shared_ptr<GrippersStatusDto> grippers(
    std::unordered_map<std::string, std::shared_ptr<GripperStatusDto>> records)
{
    auto record = std::make_shared<GrippersStatusDto>();
    record->grippers = std::move(records);
    return record;
}

// Expected text of the record keyed "9", indented for its depth inside the map. The number values
// are written with all the digits shown, not rounded.
const std::string gripper9Record = "    \"9\": {\n"
                                   "      \"activated\": true,\n"
                                   "      \"currentPosition\": 50.19607925415039,\n"
                                   "      \"targetPosition\": 100,\n"
                                   "      \"targetSpeed\": 100,\n"
                                   "      \"targetForce\": 0,\n"
                                   "      \"objectFlag\": 3\n"
                                   "    }";

const std::string gripper2Record = "    \"2\": {\n"
                                   "      \"activated\": false,\n"
                                   "      \"currentPosition\": 0.3921568691730499,\n"
                                   "      \"targetPosition\": 78.43137359619141,\n"
                                   "      \"targetSpeed\": 99.60784149169922,\n"
                                   "      \"targetForce\": 0,\n"
                                   "      \"objectFlag\": 0\n"
                                   "    }";

} // namespace

TEST(StatusJsonTest, WritesTheRecordsLineByLine)
{
    // An empty map is written as {} on one line, while a non-empty one gives each member its own
    // lines.
    EXPECT_EQ(Dto::toJsonString(grippers({})), "{\n  \"grippers\": {}\n}");
    EXPECT_EQ(Dto::toJsonString(grippers({{"9", status(true, 128, 255, 255, 0, 3)}})),
              "{\n  \"grippers\": {\n" + gripper9Record + "\n  }\n}");

    // The members of the map come in no fixed order.
    const std::string two = Dto::toJsonString(
        grippers({{"9", status(true, 128, 255, 255, 0, 3)}, {"2", status(false, 1, 200, 254, 0, 0)}}));
    // The map's iteration order decides which record comes first, so both orders are accepted.
    EXPECT_TRUE(two == "{\n  \"grippers\": {\n" + gripper9Record + ",\n" + gripper2Record + "\n  }\n}" ||
                two == "{\n  \"grippers\": {\n" + gripper2Record + ",\n" + gripper9Record + "\n  }\n}")
        << two;
}

TEST(StatusJsonTest, LeavesNullFieldsOutAndChecksRequiredOnes)
{
    auto record = status(true, 0, 0, 0, 0, 1);
    // A reset field is null, so the writer leaves its key out instead of writing null.
    record->objectFlag.reset();
    EXPECT_EQ(Dto::toJsonString(record), "{\n  \"activated\": true,\n  \"currentPosition\": 0,\n"
                                         "  \"targetPosition\": 0,\n  \"targetSpeed\": 0,\n  \"targetForce\": 0\n}");
    // The missing field is named in the runtime_error message.
    try {
        Dto::checkRequiredFields(record);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "objectFlag is required!");
    }
    EXPECT_NO_THROW(Dto::checkRequiredFields(status(false, 0, 0, 0, 0, 0)));
    // A plain int has no fields to check, so it passes.
    EXPECT_NO_THROW(Dto::checkRequiredFields(42));
    // Maps are not entered.
    EXPECT_NO_THROW(Dto::checkRequiredFields(grippers({{"9", record}})));
    // A new GrippersStatusDto has a null grippers map, which counts as missing and throws.
    EXPECT_THROW(Dto::checkRequiredFields(std::make_shared<GrippersStatusDto>()), std::runtime_error);

    // Writing a null object throws with the Dto::nullTextMessage text rather than writing
    // anything.
    try {
        Dto::toJsonString(std::shared_ptr<GrippersStatusDto>());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), Dto::nullTextMessage);
    }
}

TEST(StatusJsonTest, ReadsRecordsBackStrictOrPermissive)
{
    const std::string text = Dto::toJsonString(grippers({{"9", status(true, 128, 255, 255, 0, 3)}}));
    // Both mappers must read the written text and write it back byte for byte, so reading loses
    // nothing.
    for (bool permissive : {false, true}) {
        const auto read = Dto::getObjectMapper(permissive)->readFromString<GrippersStatusDto>(text);
        ASSERT_TRUE(read && read->grippers && read->grippers->count("9"));
        EXPECT_EQ(Dto::getObjectMapper(permissive)->writeToString(read), text);
    }

    // The unknown member has a nested array and object. The permissive mapper skips the whole
    // value, while the strict one throws at the offset of the member's opening quote.
    const std::string extra = "{\"grippers\": {}, \"extra\": {\"a\": [1, {\"b\": 2}]}}";
    EXPECT_TRUE(Dto::getPermissiveObjectMapper()->readFromString<GrippersStatusDto>(extra)->grippers->empty());
    try {
        Dto::getStrictObjectMapper()->readFromString<GrippersStatusDto>(extra);
        FAIL() << "no exception";
    } catch (const Dto::ParsingError& e) {
        EXPECT_STREQ(e.what(), "Unknown field \"extra\"");
        EXPECT_EQ(e.getPosition(), extra.find("\"extra\""));
    }

    struct Refusal
    {
        std::string text;
        std::string message;
    };
    // Out-of-range bytes, wrong types, an unclosed object and an empty document are refused even
    // by the permissive mapper.
    for (const Refusal& refusal : {Refusal{"{\"grippers\": {\"9\": {\"objectFlag\": 256}}}", "Expected an integer from 0 to 255"},
                                   Refusal{"{\"grippers\": {\"9\": {\"activated\": 1}}}", "Expected a boolean"},
                                   Refusal{"{\"grippers\": []}", "Expected an object of records"},
                                   Refusal{"{\"grippers\": {}", "Missing a comma or '}' after an object member."},
                                   Refusal{"", "The document is empty."}}) {
        SCOPED_TRACE(refusal.text);
        // The message is checked inside, and the error is rethrown so that EXPECT_THROW also sees
        // its type.
        EXPECT_THROW(
            {
                try {
                    Dto::getPermissiveObjectMapper()->readFromString<GrippersStatusDto>(refusal.text);
                } catch (const Dto::ParsingError& e) {
                    EXPECT_EQ(e.what(), refusal.message);
                    throw;
                }
            },
            Dto::ParsingError);
    }
}

// The quoted part runs from the last line feed at or before the position up to the next line feed
// at or after it. At position 9 that is indices 1 to 9, and at position 1 both are the same line
// feed, so nothing is quoted. A position past the end quotes the last line.
TEST(StatusJsonTest, QuotesTheLineOfAParsingError)
{
    struct Case
    {
        std::string text;
        std::size_t position;
        std::string expected;
    };
    for (const Case& c : {Case{"{\"a\": x}", 6, "bad at position 6: {\"a\": x}"},
                          Case{"{\n  \"a\": x\n}", 9, "bad at position 9: \n  \"a\": x"},
                          Case{"{\n  \"a\": x\n}", 1, "bad at position 1: "},
                          Case{"{\n}", 3, "bad at position 3: \n}"}}) {
        EXPECT_EQ(Dto::prettyPrintParsingError(Dto::ParsingError("bad", c.position), c.text), c.expected) << c.text;
    }
}

TEST(StatusJsonTest, WritesAndReadsFiles)
{
    QTemporaryDir directory;
    const std::string path = directory.filePath("status.json").toStdString();
    Dto::writeToFile(path, "first text");
    // The shorter second text leaves none of "first text" behind, so writing replaces the file
    // rather than overwriting its start.
    Dto::writeToFile(path, "{}");
    EXPECT_EQ(Dto::readFile(path), "{}");
    Dto::writeToFile(path, "");
    EXPECT_EQ(Dto::readFile(path), "");

    const std::string missing = directory.filePath("no/such/file").toStdString();
    // The directory does not exist, so both reading and writing throw a runtime_error whose
    // message names the path.
    for (const auto& operation : {std::function<void()>([&] { Dto::readFile(missing); }),
                                  std::function<void()>([&] { Dto::writeToFile(missing, "x"); })}) {
        try {
            operation();
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("Dto.cpp(): Warning, could not open file " + missing), std::string::npos) << message;
        }
    }
}
