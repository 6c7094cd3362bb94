# The layers of the project, lowest first, for tools/check-layers.sh (includes)
# and tools/check-objects.sh (compiled objects). A layer may use itself and
# what its line allows, and transitively what those allow.
#
#   platform/rtl
#   platform/gui        <- platform/rtl
#   SysLib              <- platform/rtl
#   framework           <- SysLib
#   flow                <- framework
#   experiment          <- flow                    (with its fit core, experiment/fitcore)
#   plugins/modelkit    <- experiment              (what model plug-ins share)
#   plugins/anisotropy  <- plugins/modelkit
#   plugins/models      <- plugins/modelkit
#   plugins/fitting     <- experiment, platform/gui (its dialog)
#   session             <- plugins/models          (no Qt: the path from a measurement to a data unit)
#   components          <- plugins/models, plugins/fitting, platform/gui
#   dialogs             <- components, session
#   views               <- components, session     (beside dialogs: neither includes the other)
#   app                 <- views, dialogs
#
# A window folder's Qt-free rules (app/rules, dialogs/rules, views/rules)
# belong to the folder's layer.
#
# Run as a program, it writes (--write) or checks (--check) the picture of
# docs/layers.md, drawn from what the sources include.

import os
import re

allows = {
    'platform/rtl': [],
    'platform/gui': ['platform/rtl'],
    'SysLib': ['platform/rtl'],
    'framework': ['SysLib'],
    'flow': ['framework'],
    'experiment': ['flow'],
    'plugins/modelkit': ['experiment'],
    'plugins/anisotropy': ['plugins/modelkit'],
    'plugins/models': ['plugins/modelkit'],
    'plugins/fitting': ['experiment', 'platform/gui'],
    'session': ['plugins/models'],
    'components': ['plugins/models', 'plugins/fitting', 'platform/gui'],
    'dialogs': ['components', 'session'],
    'views': ['components', 'session'],
    'app': ['views', 'dialogs'],
}

_reach = {}


def closure(layer):
    """The layers `layer` may use: itself and, transitively, what it allows."""
    if layer not in _reach:
        found = {layer}
        for lower in allows[layer]:
            found |= closure(lower)
        _reach[layer] = found
    return _reach[layer]


def layer_of(path):
    """The layer of a path relative to the project root (or to a build tree,
    which mirrors it); None outside the layers (tests, bench, tools)."""
    parts = path.split('/')
    if parts[0] in ('platform', 'plugins') and len(parts) > 2:
        return parts[0] + '/' + parts[1]
    return parts[0] if parts[0] in allows else None


# --- What the code includes: the picture of docs/layers.md ---

# What each layer holds, as docs/layers.md shows it beside the layer.
descriptions = {
    'platform/rtl': ['no Qt: exceptions, string list, number<->text, paths, ini files,',
                     'registry store, dynamic libraries, hooks, message-box sink, pass guard'],
    'platform/gui': ['Qt: chart facade, grid, small widgets, message boxes'],
    'SysLib': ['files and CRC-64, errors, conversions, numerics, lists'],
    'framework': ['base object, properties, storage and info trees, parameters,',
                  'constraint base, analysis kinds, the generic plug-in loader'],
    'flow': ['photon-file readers, flow calculator, correlator'],
    'experiment': ['experiment, descriptors, data units, containers, data sets;',
                   'fitcore/: the fit core: theoretical-model class with its bodies,',
                   'criterion and method bases with the residual pass, the typed',
                   'loaders of models, criteria, constraints and methods (same',
                   'library, Experiment)'],
    'plugins/modelkit': ['what model plug-ins share: plug-in frame, term forms, Prony,',
                         'convolution templates (library ModelKit)'],
    'plugins/anisotropy': ['the anisotropy model -> Lib/Models/Anisotropy.so'],
    'plugins/models': ['correlation and FCS models -> Lib/Models/*.so'],
    'plugins/fitting': ['ratio constraint, criterion, damped least squares',
                        '-> Lib/Constraints/Ratio.so, Lib/Criter/Kestrin.so,',
                        '   Lib/Methods/Dampfit.so'],
    'session': ['no Qt: the path from a measurement to a data unit that the',
                'windows drive: import and options records, unit descriptors and',
                'generation, configuration file, export writers, setup-file',
                "parser, the event pump's interface (library Session)"],
    'components': ['chart tools, markers'],
    'dialogs': ['wizard, options, export'],
    'views': ['frames and data views'],
    'app': ['program entry and main window'],
}

_include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def target_of(include):
    """The project path an include names: rtl/ and gui/ are found through
    the platform/ root, the rest from the project root."""
    if include.split('/')[0] in ('rtl', 'gui'):
        return 'platform/' + include
    return include


def project_includes(root='.'):
    """Every project include of the layers' sources, as (path, line number,
    included text, included path), paths relative to `root`."""
    for top in sorted({layer.split('/')[0] for layer in allows}):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(('.h', '.cpp')):
                    continue
                full = os.path.join(folder, name)
                path = os.path.relpath(full, root)
                with open(full, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = _include.match(line)
                        if m:
                            yield path, number, m.group(1), target_of(m.group(1))


def used_layers(root='.'):
    """For each layer, the other layers its sources include."""
    uses = {layer: set() for layer in allows}
    for path, _, _, target in project_includes(root):
        source, dest = layer_of(path), layer_of(target)
        if source is not None and dest is not None and dest != source:
            uses[source].add(dest)
    return uses


def drawn_layers(uses):
    """The arrows of the picture: what a layer includes, less what it
    reaches already through another layer it includes."""
    def reach(layer, seen):
        for lower in uses[layer]:
            if lower not in seen:
                seen.add(lower)
                reach(lower, seen)
        return seen

    drawn = {}
    for layer, direct in uses.items():
        through = set()
        for lower in direct:
            through |= reach(lower, set())
        drawn[layer] = sorted(direct - through, key=list(allows).index)
    return drawn


def picture(root='.'):
    """The layer picture of docs/layers.md, lowest first, drawn from what the
    code includes."""
    drawn = drawn_layers(used_layers(root))
    lines = []
    for layer in allows:
        text = descriptions[layer]
        lines.append(f'{layer:<21}{text[0]}'.rstrip())
        lines += [f'{"":<21}{more}' for more in text[1:]]
        if drawn[layer]:
            lines.append(f'{"":<21}<- {", ".join(drawn[layer])}')
    return '\n'.join(lines) + '\n'


BEGIN = '<!-- The picture below is written by `python3 tools/layers.py --write`; do not edit it. -->'
END = '<!-- end of the written picture -->'


def document_with_picture(document, root='.'):
    """`document` (the text of docs/layers.md) with its picture replaced by
    the one the code gives."""
    head, rest = document.split(BEGIN + '\n', 1)
    _, tail = rest.split(END, 1)
    return f'{head}{BEGIN}\n```\n{picture(root)}```\n{END}{tail}'


if __name__ == '__main__':
    # --write: rewrite the picture in docs/layers.md; --check: fail when the
    # picture there is not the one the code gives.
    import sys
    mode = sys.argv[1] if len(sys.argv) > 1 else ''
    if mode not in ('--write', '--check'):
        sys.exit('usage: layers.py --write | --check   (from the project root)')
    doc = 'docs/layers.md'
    with open(doc, encoding='utf-8') as f:
        current = f.read()
    if BEGIN not in current or END not in current:
        sys.exit(f'{doc}: the markers of the written picture are missing')
    wanted = document_with_picture(current)
    if mode == '--check':
        if wanted != current:
            print(f'{doc}: the layer picture is not what the code includes; '
                  'run python3 tools/layers.py --write', file=sys.stderr)
            sys.exit(1)
    elif wanted != current:
        tmp = doc + '.tmp'
        with open(tmp, 'w', encoding='utf-8') as f:
            f.write(wanted)
        os.replace(tmp, doc)
