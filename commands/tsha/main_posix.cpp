/*
 * Hands the process arguments to tsha::cmd::Main and returns its status.
 */
#include "main.h"

int main(int argc, char** argv) {
  return tsha::cmd::Main(argc, argv);
}
