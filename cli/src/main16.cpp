/*
 * Hands the arguments after the program name and the standard streams to run_16bit(), whose result
 * becomes the exit status.
 */
#include <iostream>

#include "brivon/cli/cli16.h"

int main(int argc, char** argv) {
  return brivon::cli::run_16bit({argv + 1, argv + argc}, std::cout, std::cerr, std::cin);
}
