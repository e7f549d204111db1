#pragma once

#include <QString>

class QDateTime;

// Where vnfax keeps the serial trace (.TRC) and dispatch log (.LOG) of a call: the folder given
// with --trace, or else, for a call that failed, the flight recorder in the user's cache folder.
// A call's two files share a base name, <yyyyMMdd-HHmmss>-send or -receive.

// $XDG_CACHE_HOME/varnelion/calls/ (default ~/.cache/varnelion/calls/).
QString CallTraceCacheFolder();

// The calls the flight recorder keeps: older ones are removed when a new one is saved.
constexpr int KeptCallTraces = 10;

// `folder` + the base name of a call of `kind` ("send") that started at `start`, without an
// extension; a suffix (-2, -3, ...) keeps two calls in the same second apart.
QString CallTraceBase(const QString &folder, const QDateTime &start, const QString &kind);

// Removes the oldest calls' .TRC and .LOG files of `folder` until `keep` calls are left.
void PruneCallTraces(const QString &folder, int keep);
