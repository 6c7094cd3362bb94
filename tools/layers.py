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
