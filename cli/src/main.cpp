/*
 * Hands the arguments after the program name and the standard streams to run(), whose result
 * becomes the exit status.
 */
#include <iostream>

#include "brivon/cli/cli.h"

int main(int argc, char** argv) {
  return brivon::cli::run({argv + 1, argv + argc}, std::cout, std::cerr, std::cin);
}
