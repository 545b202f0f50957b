#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Small helpers the catalogue benchmarks share.
namespace BenchTools {

// Runs `program` with `arguments`, standard input closed, standard output to
// `outputFile` (the null device when empty); its wall time in milliseconds, or -1 when it
// could not start or failed.
double runTool(const QString& program, const QStringList& arguments, const QString& outputFile = {});

double median(std::vector<double> values);
double best(const std::vector<double>& values);

// The process's resident memory now, and its high-water mark since the last reset, in
// bytes (Linux /proc; 0 when unknown).
qint64 residentBytes();
qint64 peakResidentBytes();
// Starts a new high-water mark from the present resident size.
void resetPeakResident();

} // namespace BenchTools
