// What the report commands share: the report fonts beside the program, the Word report's
// pictures drawn from the PDF's pages, and saving with the one-line confirmation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reports/draw_list.hpp"
#include "reports/font_metrics.hpp"
#include "reports/plan_blocks.hpp"
#include "reports/voyage_docx.hpp"
#include "services/navwarn_feed.hpp"

namespace korvanta::cli {

std::optional<reports::FontSet> readReportFonts(std::string& error);

// The embedded fonts and the pictures of the named regions (3 pixels per unit); a region that
// cannot be drawn is left out with a note on stderr, and the document gives its text instead.
reports::DocxAssets reportDocxAssets(const reports::DrawDoc& doc, const std::vector<reports::PlanRegion>& regions,
                                     const reports::FontSet& fonts);

// The warnings feed file, read and checked; none with the reason on stderr. Warnings and
// positions left out as unreadable are counted on stderr.
std::optional<services::NavwarnFeed> readWarningsFeed(const char* command, const std::string& path);

// Writes the file whole; prints "Saved to {path} ({pages} pages, {n} bytes)" or the error.
bool saveReport(const char* command, const std::filesystem::path& path, const std::string& bytes, std::size_t pages);

}  // namespace korvanta::cli
