#!/usr/bin/python
# -*- coding: utf-8 -*-

# Brings the GPIB boards of a station's live system to the settings of a
# portable-configuration file (.kce) or a template file, through the host
# program orvale.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


DOCUMENTATION = r'''
---
module: gpib_config
short_description: Bring a station's GPIB boards to a portable configuration
description:
- Imports a portable-configuration file (C(.kce)) or a GPIB template file into
  the live system of the managed station by running
  C(orvale import SOURCE --into system --yes --json) there.
- Each board of the source is applied to the destination board that the
  provider module pairs it with, unless C(map) says otherwise; the
  destination board keeps its own number and identity.
- The task reports C(changed) only when orvale changed a field of a board.
  Importing the same file a second time changes nothing.
- In check mode orvale runs with C(--dry-run) against a scratch copy of the
  live system and writes nothing; the task reports C(changed) when fields
  would change.
- In diff mode the fields that change (or would change) are shown per board,
  before and after.
- When orvale refuses or fails (for example a live system without GPIB
  boards, or a user the modification policy does not allow), the task fails
  with the provider module's message and its status.
options:
  source:
    description:
    - Path on the managed station of the C(.kce) file or template file to
      import. A path ending in C(.kce) is read as a portable-configuration
      file, any other path as a template file.
    type: path
    required: true
    aliases: [ src ]
  store:
    description:
    - The live system's store file. When left out, orvale uses the
      C(ORVALE_STORE) environment setting, else its machine-wide default.
    type: path
  orvale:
    description:
    - The host program, as a path or as a name looked up on C(PATH).
    type: str
    default: orvale
  module:
    description:
    - Path of the provider module that orvale loads. When left out, orvale
      loads the one installed beside it.
    type: path
  lang:
    description:
    - Language of the provider module's messages, passed as C(--lang) - a
      language identifier (C(1033), C(1041), C(1042), C(2052)) or C(en),
      C(ja), C(ko), C(zh). When left out, orvale takes it from the
      environment.
    type: str
  map:
    description:
    - Destination board for a source board, overriding the pairing; each key
      a source board, its value the destination board (both named like
      C(GPIB0)). Source boards not named keep the pairing that the provider
      module preselects.
    type: dict
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
notes:
- orvale runs with its arguments as a list, never through a shell.
- Run the task with the privileges that the station's modification policy
  requires for imports into the live system (usually C(become)).
requirements:
- orvale and the provider module installed on the managed station
'''

EXAMPLES = r'''
- name: Bring the station's GPIB boards to the lab configuration
  gpib_config:
    source: /srv/lab/bench.kce
  become: true

- name: Import into a given store, with the messages in Japanese
  gpib_config:
    source: /srv/lab/bench.kce
    store: /var/lib/orvale/system.json
    lang: ja

- name: Send the settings of GPIB0 to GPIB2 rather than the preselected board
  gpib_config:
    source: /srv/lab/bench.ini
    map:
      GPIB0: GPIB2

- name: Only look at what would change
  gpib_config:
    source: /srv/lab/bench.kce
  check_mode: true
  diff: true
'''

RETURN = r'''
source:
  description: The place imported from, as orvale names it.
  returned: when orvale ran
  type: str
  sample: /srv/lab/bench.kce
destination:
  description: The place imported into, as orvale names it.
  returned: when orvale ran
  type: str
  sample: system
pairs:
  description: Each source board with the destination board it was applied
    to (or would be), or null when it has none.
  returned: when orvale ran
  type: list
  elements: dict
  sample: [{"source": "GPIB0", "destination": "GPIB2"}]
changes:
  description: Per destination board, each field that changed (or would
    change in check mode) with its value before and after.
  returned: when orvale ran
  type: list
  elements: dict
  sample: [{"board": "GPIB2", "fields": [{"field": "prop59", "before": 2, "after": 5}]}]
status:
  description: The provider module's status, by name and value.
  returned: when orvale ran
  type: dict
  sample: {"name": "S_OK", "value": "0x00000000"}
message:
  description: The provider module's message, if it gave one.
  returned: when orvale ran
  type: str
cmd:
  description: The orvale command that ran.
  returned: always
  type: list
  elements: str
exit_status:
  description: orvale's exit status (0 nothing changed or would change,
    3 changes pending in check mode, 1 an error). Not named C(rc), since
    Ansible takes a non-zero C(rc) for a failure and 3 is none in check mode.
  returned: when orvale ran
  type: int
stderr:
  description: What orvale wrote to standard error (its progress lines).
  returned: when orvale ran
  type: str
'''

import json
import os

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.six import string_types

# orvale's exit statuses besides 1, an error.
EXIT_UNCHANGED = 0
EXIT_CHANGES_PENDING = 3


def find_orvale(module, program):
    if os.sep in program or (os.altsep and os.altsep in program):
        path = os.path.expanduser(program)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            module.fail_json(msg='orvale program %s is not an executable file' % path,
                             cmd=[path])
        return path
    return module.get_bin_path(program, required=True)


def build_command(orvale, params, dry_run):
    cmd = [orvale, 'import', params['source'], '--into', 'system', '--yes', '--json']
    if params['store']:
        cmd += ['--store', params['store']]
    if params['module']:
        cmd += ['--module', params['module']]
    if params['lang']:
        cmd += ['--lang', params['lang']]
    for source_board, destination_board in sorted((params['map'] or {}).items()):
        cmd += ['--map', '%s=%s' % (source_board, destination_board)]
    if dry_run:
        cmd.append('--dry-run')
    return cmd


def shown(value):
    # Texts as they are, everything else (numbers, null) as JSON writes it.
    if isinstance(value, string_types):
        return value
    return json.dumps(value)


def board_diffs(document):
    # One before/after pair per destination board, one "field = value" line
    # per changed field.
    diffs = []
    source = document.get('source') or 'source'
    destination = document.get('destination') or 'system'
    for change in document.get('changes') or []:
        board = change.get('board', '?')
        before = ''
        after = ''
        for field in change.get('fields') or []:
            before += '%s = %s\n' % (field.get('field'), shown(field.get('before')))
            after += '%s = %s\n' % (field.get('field'), shown(field.get('after')))
        diffs.append(dict(before=before, after=after,
                          before_header='%s (%s)' % (board, destination),
                          after_header='%s (from %s)' % (board, source)))
    return diffs


def failure_message(document, stderr, rc):
    message = (document or {}).get('message')
    if not message:
        message = stderr.strip() or 'orvale exited with status %d' % rc
    status = (document or {}).get('status') or {}
    if status.get('name') or status.get('value'):
        message = '%s (status %s %s)' % (message, status.get('name', ''), status.get('value', ''))
    return message


def main():
    module = AnsibleModule(
        argument_spec=dict(
            source=dict(type='path', required=True, aliases=['src']),
            store=dict(type='path'),
            orvale=dict(type='str', default='orvale'),
            module=dict(type='path'),
            lang=dict(type='str'),
            map=dict(type='dict'),
        ),
        supports_check_mode=True,
    )
    params = module.params
    if not os.path.exists(params['source']):
        module.fail_json(msg='source %s does not exist' % params['source'], cmd=[])

    cmd = build_command(find_orvale(module, params['orvale']), params, module.check_mode)
    # The arguments are final: no shell, and no expansion of "~" or "$" in
    # board names or paths.
    rc, stdout, stderr = module.run_command(cmd, expand_user_and_vars=False)

    document = None
    try:
        document = json.loads(stdout)
    except ValueError:
        pass
    if not isinstance(document, dict):
        module.fail_json(msg='orvale gave no JSON document: %s' % failure_message(None, stderr, rc),
                         cmd=cmd, exit_status=rc, stdout=stdout, stderr=stderr)

    result = dict(
        cmd=cmd,
        exit_status=rc,
        stderr=stderr,
        source=document.get('source'),
        destination=document.get('destination'),
        pairs=document.get('pairs') or [],
        changes=document.get('changes') or [],
        status=document.get('status') or {},
        message=document.get('message'),
    )

    if module.check_mode:
        ok = rc in (EXIT_UNCHANGED, EXIT_CHANGES_PENDING)
        changed = rc == EXIT_CHANGES_PENDING
    else:
        ok = rc == EXIT_UNCHANGED
        changed = bool(document.get('changed'))
    if not ok:
        result['changed'] = False
        module.fail_json(msg=failure_message(document, stderr, rc), **result)

    result['changed'] = changed
    if module._diff:
        result['diff'] = board_diffs(document)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
