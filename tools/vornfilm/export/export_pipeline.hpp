// Frames of an export through an exporter: in order on one thread, or, for
// exporters whose frames are outputs of their own, drawn and encoded on
// several threads (each with a film record and a renderer of its own) and
// committed in order, at most a window of frames ahead of the last output
// committed. Either way the outputs are the same bytes.
#pragma once

#include "export/exporters.hpp"
#include "system/progress.hpp"

namespace vornfilm::cli {

// The threads `-j` means when not given: one for each processor the
// process may run on.
int DefaultExportThreads();

// Hands the frames of `job` to `exporter` (after Begin, before Finish). A
// failure stops the export after the outputs of the frames before it.
void ExportFrames(ExportJob &job, StreamExporter &exporter, Progress &progress);
void ExportFrames(ExportJob &job, SeriesExporter &exporter, int threads, Progress &progress);

} // namespace vornfilm::cli
