/*
 * Hands the arguments after the program name to run_dde_tool, with the standard streams.
 */
#include <iostream>
#include <string>
#include <vector>

#include "dde_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return brivon::dde::run_dde_tool(args, std::cout, std::cerr);
}
