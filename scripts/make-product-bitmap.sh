#!/usr/bin/env bash
# Remakes platform/forms/ProductPicture.bmp, the product's picture that the Windows
# windows carry as a resource, from the Qt painter of the Linux windows (build/ must hold
# a Linux build; the program is built here if it is missing).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target relaydesk-product-bitmap
build/tools/product-bitmap/relaydesk-product-bitmap platform/forms/ProductPicture.bmp 128
