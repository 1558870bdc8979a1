/*
 * Passes the command-line arguments and standard streams to run, returning its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "pixkit_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return brivon::imaging::tool::run(args, std::cout, std::cerr);
}
