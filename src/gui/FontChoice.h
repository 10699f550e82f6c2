#pragma once

#include <QStringList>

// The families of `wanted` that are among `available` (case aside), in the
// order wanted; all of `wanted` when none is. A font whose first family is
// missing makes Qt ask fontconfig for that family's substitutes, one of the
// dearest steps of start-up, before it tries the next family named; giving
// only installed families picks the same font without that step.
QStringList installedFamilies(const QStringList &wanted, const QStringList &available);
