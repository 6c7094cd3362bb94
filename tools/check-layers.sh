#!/usr/bin/env bash
# Fails (listing file:line) on a project include that reaches upward in the
# layer order, or that does not name its folder from an include root; and
# when the layer picture of docs/layers.md is not the one the includes give
# (python3 tools/layers.py --write draws it again).
#
# Include roots: the project root ("framework/Baseobject.h") and platform/
# ("rtl/Stringlist.h", "gui/Chart.h"). The layers and what each may include
# are in tools/layers.py. tools/check-objects.sh checks the same order over
# the compiled objects of a build.
#
# Usage: tools/check-layers.sh [project root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

python3 - <<'EOF'
import os, re, sys

sys.dont_write_bytecode = True
sys.path.insert(0, 'tools')
from layers import closure, layer_of, target_of

# Known exceptions, each an include that reaches upward today, as
# (including file, included file).
exceptions = set()

include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
faults = []
used = set()
for top in ['platform', 'SysLib', 'framework', 'flow', 'experiment', 'plugins',
            'session', 'components', 'views', 'dialogs', 'app']:
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(folder, name)
            source = layer_of(path)
            if source is None:
                continue
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m:
                        continue
                    text = m.group(1)
                    target = target_of(text)
                    where = f'{path}:{number}: "{text}"'
                    if '..' in text.split('/') or not os.path.isfile(target):
                        faults.append(f'{where} does not name its folder from an include root')
                        continue
                    dest = layer_of(target)
                    if dest is None or dest in closure(source):
                        continue
                    if (path, target) in exceptions:
                        used.add((path, target))
                        continue
                    faults.append(f'{where} reaches upward ({source} may not include {dest})')

# An exception that no longer matches is removed, not kept as a loophole.
for path, target in sorted(exceptions - used):
    faults.append(f'{path}: the exception for "{target}" is no longer needed')

for fault in faults:
    print(fault)
if faults:
    print(f'check-layers: {len(faults)} include(s) break the layer order', file=sys.stderr)
    sys.exit(1)
EOF

# The picture of docs/layers.md is drawn from the same includes.
python3 -B tools/layers.py --check
