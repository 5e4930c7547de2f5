#!/usr/bin/python
# -*- coding: utf-8 -*-

# Gathers every field of every GPIB board of a place on the station (its
# live system, a .kce or a template file) through orvale show --json.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


DOCUMENTATION = r'''
---
module: gpib_info
short_description: Gather every field of every GPIB board of a station
version_added: 1.0.0
author:
- Kestrune GPIB developers (!UNKNOWN)
description:
- Reads the GPIB boards of the managed station's live system, or of a
  C(.kce) or template file on the station, by running
  C(orvale show PLACE --json) there, and returns every field of every board
  by name.
- The identity fields of a board (its number, name, address and the other
  fields an import keeps) are among them, so a play can compare stations
  field by field and see drift that M(kestrune.gpib.gpib_config) in diff
  mode never shows, since an import does not change those fields.
- Changes nothing; runs in check mode as in a normal run.
extends_documentation_fragment:
- ansible.builtin.action_common_attributes
- kestrune.gpib.orvale
options:
  place:
    description:
    - C(system) for the live system, else the path on the station of a
      C(.kce) file or a template file.
    type: path
    default: system
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  platform:
    platforms: posix
seealso:
- module: kestrune.gpib.gpib_config
'''

EXAMPLES = r'''
- name: Gather the boards of the live system
  kestrune.gpib.gpib_info:
  register: gpib

- name: Show the name and address of each board
  ansible.builtin.debug:
    msg: "{{ item.board }}: {{ item.name }} at {{ item.address }}"
  loop: "{{ gpib.boards }}"

- name: Gather the boards of a portable configuration on the station
  kestrune.gpib.gpib_info:
    place: /srv/lab/bench.kce
'''

RETURN = r'''
place:
  description: The place that was read, as given.
  returned: always
  type: str
  sample: system
boards:
  description: Every board of the place, in orvale's order.
  returned: success
  type: list
  elements: dict
  contains:
    board:
      description: The board as orvale names it.
      type: str
      sample: GPIB0
    number:
      description: The board number.
      type: int
      sample: 0
    name:
      description: The board's name text.
      type: str
      sample: Bench A
    address:
      description: The board's address text.
      type: str
      sample: xxx.xxx.xxx.xxx
    prop57:
      description: The board's C(prop57) field, an identity field.
      type: int
    prop14:
      description: The board's C(prop14) field, an identity field.
      type: int
    prop4B:
      description: The board's C(prop4B) field, an identity field.
      type: int
    fields:
      description: Every field of the board by name, identity fields
        included.
      type: dict
      sample: {"boardNumber": 0, "nameText": "Bench A", "prop59": 5}
cmd:
  description: The orvale command that ran.
  returned: always
  type: list
  elements: str
exit_status:
  description: orvale's exit status (0 done, 1 an error).
  returned: when orvale ran
  type: int
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kestrune.gpib.plugins.module_utils.orvale import (
    EXIT_DONE, common_argument_spec, fail_without_document, failure_message, find_orvale,
    global_options, run_orvale)

# The keys of a board that orvale's show document holds.
BOARD_KEYS = ('board', 'number', 'name', 'address', 'prop57', 'prop14', 'prop4B', 'fields')


def main():
    argument_spec = common_argument_spec()
    argument_spec.update(place=dict(type='path', default='system'))
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    params = module.params

    cmd = [find_orvale(module, params['orvale'])] + global_options(params)
    cmd += ['show', params['place'], '--json']
    if params['store']:
        cmd += ['--store', params['store']]
    rc, document, stdout, stderr = run_orvale(module, cmd)
    if rc != EXIT_DONE:
        module.fail_json(msg=failure_message(document, stderr, rc), cmd=cmd, exit_status=rc,
                         place=params['place'], stderr=stderr)
    if document is None:
        fail_without_document(module, cmd, rc, stdout, stderr)

    boards = []
    for board in document.get('boards') or []:
        boards.append(dict((key, board.get(key)) for key in BOARD_KEYS))
    module.exit_json(changed=False, place=params['place'], boards=boards, cmd=cmd,
                     exit_status=rc)


if __name__ == '__main__':
    main()
