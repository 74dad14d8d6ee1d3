#!/bin/sh
# One fuzz target's run in the test suite:
#   fuzz-run.sh CORPUS SEEDS GAME_FILES TARGET [ARGS...]
# CORPUS is made afresh from the committed SEEDS folder and, when GAME_FILES is not empty, from
# every .json file under the folders it lists (":" between them), each copied under its path
# below that folder with "_" for "/" so that files of the same name do not collide. What the run
# finds stays in CORPUS, never in the source tree. Then TARGET runs with ARGS over CORPUS.
set -eu
corpus=$1
seeds=$2
game=$3
shift 3
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$seeds"/* "$corpus"/
old_ifs=$IFS
IFS=:
for dir in $game; do
    IFS=$old_ifs
    find "$dir" -name '*.json' | while read -r file; do
        cp "$file" "$corpus/$(printf '%s' "${file#"$dir"/}" | tr / _)"
    done
done
IFS=$old_ifs
exec "$@" "$corpus"
