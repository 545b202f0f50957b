#pragma once

class QProcess;

// Hands descriptors of ours to a QProcess's child as its standard output and standard
// error in place of QProcess's own pipes (a BoundedProcessCapture's write end, an open
// output file). -1 leaves that stream to QProcess. The descriptors are duplicated into the
// child between fork and exec; they stay open in this process, and the caller closes them
// after start() (the child has its copies by then).
//
// This takes the process's child-process modifier: a later setChildProcessModifier()
// replaces it.
void routeChildOutput(QProcess& process, int standardOutput, int standardError);
