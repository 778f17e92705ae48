/*
 * Passes the arguments on unconverted and returns Main's exit status.
 */
#include "main.h"

int main(int argc, char** argv) {
  return tsha::design::Main(argc, argv);
}
