#pragma once
// Ends a test as skipped unless it runs as root: `what` says what it needs
// root for ("to make files of another user").
#include <gtest/gtest.h>
#include <unistd.h>

#define SKIP_UNLESS_ROOT(what)                              \
  do {                                                      \
    if (geteuid() != 0) GTEST_SKIP() << "needs root " what; \
  } while (false)
