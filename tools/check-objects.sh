#!/usr/bin/env bash
# Fails (naming the object and the demangled symbol) when a compiled object
# of a layer refers to a symbol that only layers it may not use define: a
# call upward that no include shows, such as a virtual body defined in a
# higher layer than its class.
#
# The layers and their order are those of tools/layers.py. An object's
# layer is the folder of the build tree it was compiled in, which mirrors the
# source folder of its target (experiment/CMakeFiles/Experiment.dir/... is the
# experiment layer). Test, benchmark and test-data objects belong to no layer
# and are not read. With a Ninja build only the objects of its current rules
# are read, so objects left behind by moved sources do not count.
#
# Usage: tools/check-objects.sh <build folder> [project root]
set -euo pipefail
build=$(cd "${1:?usage: tools/check-objects.sh <build folder> [project root]}" && pwd)
root=$(cd "${2:-$(dirname "$0")/..}" && pwd)

python3 - "$build" "$root" <<'EOF_PY'
import os, subprocess, sys

build, root = sys.argv[1], sys.argv[2]
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(root, 'tools'))
from layers import closure, layer_of

# The objects the build tree's current rules make (a folder can still hold
# objects of sources that have since moved away), each with its layer.
def current_objects():
    if os.path.isfile(os.path.join(build, 'build.ninja')):
        out = subprocess.run(['ninja', '-C', build, '-t', 'targets', 'all'], check=True,
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            target = line.rpartition(': ')[0]
            if target.endswith('.o'):
                yield target
        return
    for folder, dirs, files in os.walk(build):
        dirs.sort()
        for name in sorted(files):
            if name.endswith('.o'):
                yield os.path.relpath(os.path.join(folder, name), build)

objects = []
for relative in sorted(set(current_objects())):
    path = os.path.join(build, relative)
    layer = layer_of(relative)
    if layer is not None and os.path.isfile(path):
        objects.append((path, layer))
if not objects:
    print(f'check-objects: no object of a layer under {build}', file=sys.stderr)
    sys.exit(1)

def symbols(paths, option):
    # nm -A -P: "<file>: <symbol> <type> ..." per line (archive members are
    # not read here, only the objects themselves).
    found = {}
    for start in range(0, len(paths), 200):
        chunk = paths[start:start + 200]
        out = subprocess.run(['nm', '-A', '-P', option] + chunk, check=True,
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            where, _, rest = line.partition(': ')
            fields = rest.split()
            if len(fields) < 2:
                continue
            found.setdefault(where, []).append((fields[0], fields[1]))
    return found

paths = [path for path, _ in objects]
layer_of_object = dict(objects)
defined_in = {}
for path, entries in symbols(paths, '--defined-only').items():
    for symbol, kind in entries:
        # Local symbols (lower-case types other than weak ones) are no one
        # else's to call.
        if kind.islower() and kind not in ('w', 'v'):
            continue
        defined_in.setdefault(symbol, set()).add(layer_of_object[path])

faults = []
for path, entries in sorted(symbols(paths, '--undefined-only').items()):
    layer = layer_of_object[path]
    allowed = closure(layer)
    for symbol, _ in entries:
        layers = defined_in.get(symbol)
        # Defined outside the layers (the C++ runtime, Qt) or reachable.
        if not layers or layers & allowed:
            continue
        faults.append((os.path.relpath(path, build), layer, symbol, sorted(layers)))

if faults:
    names = subprocess.run(['c++filt'], input='\n'.join(f[2] for f in faults), check=True,
                           capture_output=True, text=True).stdout.splitlines()
    for (obj, layer, _, layers), name in zip(faults, names):
        print(f'{obj}: {name} is defined only in {", ".join(layers)} ({layer} may not call it)')
    print(f'check-objects: {len(faults)} call(s) break the layer order', file=sys.stderr)
    sys.exit(1)
print(f'check-objects: {len(objects)} objects, no call reaches upward')
EOF_PY
