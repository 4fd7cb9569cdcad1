/*
 * Builds the service and makes its bootloader client a child object.
 */
#include "UpgradeService.h"

UpgradeService::UpgradeService(QObject* parent) : QObject(parent), bootloader(this)
{
}
