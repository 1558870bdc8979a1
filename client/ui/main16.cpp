/*
 * Starts the client as its 16-bit build through the shared run().
 */
#include "app.h"

int main(int argc, char** argv) { return brivon::client::ui::run(argc, argv, brivon::client::ui::Build::Bits16); }
