#!/bin/sh
# Renders the pictures of docs/diagrams/*.dot into *.svg beside them (graphviz). The sequence
# diagrams hold their own positions and are drawn by neato as they stand; the others are laid
# out by dot.
set -eu
cd "$(dirname "$0")/../docs/diagrams"
command -v dot >/dev/null || { echo "diagrams: graphviz is missing (apt-get install graphviz)" >&2; exit 1; }
for source in *.dot; do
  picture=${source%.dot}.svg
  if grep -q 'pos="' "$source"; then
    neato -n2 -Tsvg "$source" -o "$picture"
  else
    dot -Tsvg "$source" -o "$picture"
  fi
  echo "diagrams: $picture"
done
