#pragma once

#include "VKStBootloader.h"

#include <QObject>

// A bootloader client held as a child object, beside a signal for the
// progress of an upgrade. The program itself does not use it.
class UpgradeService : public QObject
{
    Q_OBJECT

public:
    explicit UpgradeService(QObject* parent = nullptr);

signals:
    void upgradePercentageDone(int percentage);

private:
    VKStBootloader bootloader;
};
