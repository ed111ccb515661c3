#!/usr/bin/env bash
# Seeds for sheet_actions_fuzz: the sample document's actions and a file with every action.
set -euo pipefail
corpus="$2"
here="$(cd "$(dirname "$0")" && pwd)"
cp "$here/../data/sample_document/sheets.actions" "$corpus/sample"
cat >"$corpus/every" <<'ACTIONS'
# every action once
tab 2
tab "Finishing"
click 1042
type 1343 "user \"one\""
select 1371 3
tips 1042
controls "after typing"
choose "C:\\forms\\cover.frm"
snapshot
snapshot pages
apply
ok
answer yes
answer 4402
ACTIONS
