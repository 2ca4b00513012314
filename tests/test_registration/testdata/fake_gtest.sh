#!/bin/sh
# Lists tests the way a GoogleTest binary does.
[ "$1" = "--gtest_list_tests" ] || exit 2
cat "$(dirname "$0")/listing.txt"
