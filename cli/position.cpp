#include "commands.hpp"

namespace korvanta::cli {
int positionCommand(Args) { return 1; }
}  // namespace korvanta::cli
