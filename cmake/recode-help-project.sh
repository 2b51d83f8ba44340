#!/bin/sh
# recode-help-project.sh FOLDER ENCODING
# Rewrites a staged help project, kept in UTF-8 in the sources, into the code page its
# compiler expects: the text files' contents and every file and folder name.
set -eu
folder=$1
encoding=$2
find "$folder" -type f \( -name '*.htm' -o -name '*.html' -o -name '*.hhc' -o -name '*.hhk' \
    -o -name '*.hhp' -o -name '*.txt' \) | while IFS= read -r file; do
  iconv -f UTF-8 -t "$encoding" "$file" > "$file.recoded"
  mv "$file.recoded" "$file"
done
# Deepest names first, so a folder is renamed after what it holds.
find "$folder" -mindepth 1 -depth | while IFS= read -r path; do
  name=$(basename "$path")
  recoded=$(printf '%s' "$name" | iconv -f UTF-8 -t "$encoding")
  if [ "$recoded" != "$name" ]; then mv "$path" "$(dirname "$path")/$recoded"; fi
done
