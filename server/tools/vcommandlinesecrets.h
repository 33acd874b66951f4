#pragma once

#include <QByteArrayList>

// Every local user can read a process's arguments (/proc/PID/cmdline, ps)
// for as long as it runs. Hide overwrites the values of the named options in
// the process's own argument memory, as database clients do with their
// password option, so they are gone from there once it returns; whoever
// needs them must have copied the arguments before.
namespace VCommandLineSecrets {

// options: names without dashes ("password"); "--name VALUE", "-name VALUE",
// "--name=VALUE" and "-name=VALUE" are found, up to a lone "--". Returns how
// many values were hidden.
int Hide(int argc, char **argv, const QByteArrayList &options);

} // namespace VCommandLineSecrets
