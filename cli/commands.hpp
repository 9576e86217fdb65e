// The subcommands of the korvanta tool. Each takes its arguments after the subcommand name
// and returns the process exit code: 0 success, 1 failure of the work, 2 bad input or usage.
#pragma once

#include <span>
#include <string_view>

namespace korvanta::cli {

using Args = std::span<const std::string_view>;

int positionCommand(Args args);
int portsCommand(Args args);
int graphInfoCommand(Args args);
int nodesRouteCommand(Args args);
int routeCommand(Args args);
int passagesCommand(Args args);
int routeingInfoCommand(Args args);
int exportCommand(Args args);
int formatsCommand(Args args);
int clockCommand(Args args);
int loadlineCommand(Args args);
int zonesCommand(Args args);
int stationsCommand(Args args);
int editCheckCommand(Args args);
int importCommand(Args args);
int tableCommand(Args args);
int reportCommand(Args args);
int warningsReportCommand(Args args);
int packCommand(Args args);
int chartFormatsCommand(Args args);
int currentsCommand(Args args);

}  // namespace korvanta::cli
