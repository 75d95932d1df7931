// Makes the manual page at build time: make_manual TEMPLATE PAGE VERSION.
#include <fstream>
#include <iostream>
#include <sstream>

#include "panel/manual.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_manual TEMPLATE PAGE VERSION\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream page_template;
  page_template << in.rdbuf();
  // A failed open leaves the stream failed, so a missing template ends here, before the page file
  // is truncated.
  if (!in) {
    std::cerr << "make_manual: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << panel::manual_page(page_template.str(), argv[3]);
  // Closing flushes what is still buffered, so the test below also catches a write that fails
  // late.
  out.close();
  if (!out) {
    std::cerr << "make_manual: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
