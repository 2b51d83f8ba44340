#!/bin/sh
# The demo's product folder gets a help file that opens: builds what the demo builds
# through the demo's own build step into a new product folder, then opens the
# Install.chm found there in the viewer.
#   demo-help-file.sh SOURCE_DIR BUILD_DIR INSTALL_CHM_TEST
set -eu
source=$1 build=$2 viewer_test=$3
product=$(mktemp -d)
trap 'rm -rf "$product"' EXIT
"$source/scripts/demo-build.sh" "$build" "$product" >/dev/null
for file in relaydesk Install.chm; do
  [ -s "$product/$file" ] || { echo "the demo's product folder has no $file"; exit 1; }
done
RELAYDESK_INSTALL_CHM=$product/Install.chm "$viewer_test" \
  --gtest_filter=InstallHelpFileTest.ContentsOpenOnTheWelcomePage
