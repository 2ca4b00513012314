#!/bin/sh
# Lists its tests only in the environment its entries get, as a sanitizer
# build's binary whose end reports without its suppressions.
[ "$1" = "--gtest_list_tests" ] || exit 2
if [ "$QT_QPA_PLATFORM" != "offscreen" ] ||
   [ "$TSAN_OPTIONS" != "halt_on_error=1:suppressions=/src/qt.tsan.supp" ] ||
   [ "${LSAN_OPTIONS-unset}" != "unset" ]; then
  echo "listed in the wrong environment: QT_QPA_PLATFORM=$QT_QPA_PLATFORM" \
       "TSAN_OPTIONS=$TSAN_OPTIONS LSAN_OPTIONS=${LSAN_OPTIONS-unset}"
  exit 66
fi
cat "$(dirname "$0")/listing.txt"
