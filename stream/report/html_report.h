// The visual report: one self-contained page (styles and script inline, no
// request leaves it) around the JSON report, embedded whole as
// <script type="application/json" id="tessivox-report">. It draws the tape's
// timeline by lanes, lists the frames to check and shows one entry's details.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "stream/report/report.h"

namespace tessivox::stream {

// Writes to `out`, which must outlive the writer. The embedded document is the
// JSON report's text with each '<' written as \u003c, which only strings can
// hold, so no name in it can end the script element.
std::unique_ptr<ReportWriter> MakeHtmlReportWriter(std::ostream& out, const std::string& input);

}  // namespace tessivox::stream
