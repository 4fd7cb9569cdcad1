#pragma once

#include <QString>
#include <QStringList>

// The status texts of the broadcast, written out as a client sees them.

inline const QString noGrippersText = QStringLiteral("{\n  \"grippers\": {}\n}");

// One gripper's member of the text; force is 0 in every test.
inline QString gripperRecord(int slaveId, bool activated, const char* position, const char* positionEcho,
                             const char* speed, int objectFlag)
{
    return QStringLiteral("    \"%1\": {\n      \"activated\": %2,\n      \"currentPosition\": %3,\n"
                          "      \"targetPosition\": %4,\n      \"targetSpeed\": %5,\n      \"targetForce\": 0,\n"
                          "      \"objectFlag\": %6\n    }")
        .arg(slaveId)
        .arg(activated ? "true" : "false")
        .arg(position, positionEcho, speed)
        .arg(objectFlag);
}

inline QString statusText(const QString& record)
{
    return "{\n  \"grippers\": {\n" + record + "\n  }\n}";
}

// The text of two grippers, in either order: the map's order is not fixed.
inline QStringList statusTexts(const QString& first, const QString& second)
{
    return {statusText(first + ",\n" + second), statusText(second + ",\n" + first)};
}
