# -*- coding: utf-8 -*-

# The fields in which a station's GPIB boards differ from a reference's: the
# fleet's drift, from the boards that gpib_info gathers.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from collections.abc import Mapping, Sequence

from ansible.errors import AnsibleFilterError


def _boards_by_name(boards, what):
    if not isinstance(boards, Sequence) or isinstance(boards, (str, bytes)):
        raise AnsibleFilterError('board_drift: %s must be the boards list of gpib_info' % what)
    found = {}
    for board in boards:
        if not isinstance(board, Mapping) or 'board' not in board or \
                not isinstance(board.get('fields'), Mapping):
            raise AnsibleFilterError('board_drift: %s holds an entry that is no board of '
                                     'gpib_info: %r' % (what, board))
        found[board['board']] = board
    return found


def board_drift(boards, reference, ignore=None):
    """Each field of a board of `boards` whose value differs from that of
    the board of the same name in `reference`, as {board, field, value,
    reference}. A board that one side lacks is one entry, with field None
    and the board's name text on the side that has it (None on the other).
    Fields named in `ignore` are left out."""
    ignore = set(ignore or [])
    here = _boards_by_name(boards, 'the boards')
    there = _boards_by_name(reference, 'the reference')

    def order(name):
        number = (here.get(name) or there.get(name)).get('number')
        return (number if isinstance(number, int) else 256, name)

    missing = object()
    drift = []
    for name in sorted(set(here) | set(there), key=order):
        if name not in here or name not in there:
            drift.append(dict(board=name, field=None,
                              value=here[name].get('name') if name in here else None,
                              reference=there[name].get('name') if name in there else None))
            continue
        fields = here[name]['fields']
        expected = there[name]['fields']
        for field in sorted(set(fields) | set(expected)):
            if field in ignore:
                continue
            value = fields.get(field, missing)
            wanted = expected.get(field, missing)
            if value is missing or wanted is missing or value != wanted:
                drift.append(dict(board=name, field=field,
                                  value=None if value is missing else value,
                                  reference=None if wanted is missing else wanted))
    return drift


class FilterModule(object):

    def filters(self):
        return {'board_drift': board_drift}
