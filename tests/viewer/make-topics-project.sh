#!/bin/sh
# Writes a help project of COUNT topics into FOLDER (topics.hhp, compiled file Topics.chm):
# topic N is "tN.htm", titled "Topic N", with a contents entry and an index keyword
# "keyword N"; every tenth topic holds the word "tenth". With NESTING, the contents
# are instead NESTING entries each nested inside the one before ("Level N", leading to
# the topics in turn). Used by the tests and the benchmark for help files larger than
# the hand-written ones.
#   make-topics-project.sh COUNT FOLDER [NESTING]
set -eu
count=$1
folder=$2
nesting=${3:-0}
mkdir -p "$folder"
cd "$folder"
{
  printf '[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=Topics.chm\nContents file=toc.hhc\n'
  printf 'Index file=idx.hhk\nDefault topic=t1.htm\nDisplay compile progress=No\n'
  printf 'Full-text search=Yes\nLanguage=0x409 English (United States)\nTitle=Topics\n\n[FILES]\n'
  i=1
  while [ "$i" -le "$count" ]; do printf 't%d.htm\n' "$i"; i=$((i + 1)); done
} >topics.hhp
sitemap() {
  printf '<HTML><BODY>\n<UL>\n'
  i=1
  while [ "$i" -le "$count" ]; do
    printf '<LI><OBJECT type="text/sitemap"><param name="Name" value="%s %d"><param name="Local" value="t%d.htm"></OBJECT>\n' "$1" "$i" "$i"
    i=$((i + 1))
  done
  printf '</UL>\n</BODY></HTML>\n'
}
nested() {
  printf '<HTML><BODY>\n'
  i=1
  while [ "$i" -le "$nesting" ]; do
    printf '<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Level %d"><param name="Local" value="t%d.htm"></OBJECT>\n' "$i" $(((i - 1) % count + 1))
    i=$((i + 1))
  done
  i=1
  while [ "$i" -le "$nesting" ]; do printf '</UL>'; i=$((i + 1)); done
  printf '\n</BODY></HTML>\n'
}
if [ "$nesting" -gt 0 ]; then nested >toc.hhc; else sitemap Topic >toc.hhc; fi
sitemap keyword >idx.hhk
i=1
while [ "$i" -le "$count" ]; do
  extra=""
  [ $((i % 10)) -eq 0 ] && extra=" This is a tenth topic."
  printf '<HTML><HEAD><TITLE>Topic %d</TITLE></HEAD><BODY><H1>Topic %d</H1><P>The text of topic number %d.%s Next: <A HREF="t%d.htm">topic %d</A>.</P></BODY></HTML>\n' \
    "$i" "$i" "$i" "$extra" $((i % count + 1)) $((i % count + 1)) >"t$i.htm"
  i=$((i + 1))
done
