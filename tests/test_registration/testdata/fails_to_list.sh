#!/bin/sh
# A test binary that crashes before it can list its tests.
echo "cannot open display"
exit 1
