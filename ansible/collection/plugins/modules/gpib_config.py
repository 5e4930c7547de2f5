#!/usr/bin/python
# -*- coding: utf-8 -*-

# Brings the GPIB boards of a station's live system to the settings of a
# portable-configuration file (.kce) or a template file, or back to a backup
# that orvale kept, through the host program orvale.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


DOCUMENTATION = r'''
---
module: gpib_config
short_description: Bring a station's GPIB boards to a portable configuration
version_added: 1.0.0
author:
- Kestrune GPIB developers (!UNKNOWN)
description:
- Imports a portable-configuration file (C(.kce)) or a GPIB template file into
  the live system of the managed station by running
  C(orvale import SOURCE --into system --yes --json) there, or brings the live
  system back to a backup that orvale kept (C(orvale restore BACKUP --json)).
- The file comes from the controller (I(src), put in a temporary place on
  the station and removed after the task, in check mode too) or is already
  on the station (I(source)).
- Each board of the source is applied to the destination board that the
  provider module pairs it with, unless I(map) says otherwise; the
  destination board keeps its own number and identity fields.
- Each source board that pairs with no board of the station gives a
  warning, unless I(skip) leaves it out; an import in which no board pairs
  fails.
- The task reports C(changed) only when orvale changed a field of a board.
  Importing the same file a second time changes nothing.
- Before a change orvale keeps a backup of the live system (unless
  C(backup=false)); its path is returned as C(backup_file), and
  I(restore) brings it back.
- In check mode orvale runs with C(--dry-run) against a scratch copy of the
  live system and writes nothing; the task reports C(changed) when fields
  would change.
- In diff mode the fields that change (or would change) are shown per board,
  as C(field = value), before and after.
- When orvale refuses or fails (for example a live system without GPIB
  boards, or a user the modification policy does not allow), the task fails
  with the provider module's message and its status.
extends_documentation_fragment:
- ansible.builtin.action_common_attributes
- kestrune.gpib.orvale
options:
  src:
    description:
    - Path on the controller of the C(.kce) file or template file to import,
      found like the I(src) of M(ansible.builtin.copy) (a relative path in
      the role's or playbook's C(files) folder first); a vaulted file is
      decrypted.
    - A path ending in C(.kce) is read as a portable-configuration file, any
      other path as a template file.
    - Exactly one of I(src), I(source) and I(restore) is required.
    type: path
  source:
    description:
    - Path on the managed station of the C(.kce) file or template file to
      import, read as I(src) is.
    type: path
  restore:
    description:
    - A backup on the managed station to bring the live system back to, the
      C(backup_file) of an earlier task or the name of a backup in the
      backups folder. The live system takes back the settings of every board
      the backup holds, each onto the board of the same number.
    type: path
  map:
    description:
    - Destination board for a source board, overriding the pairing, as a
      mapping; each key a source board, its value the destination board,
      both named as orvale names them (C(GPIB0) to C(GPIB255)). Source boards
      not named keep the pairing that the provider module preselects.
    - Not with I(restore).
    type: dict
  skip:
    description:
    - Source boards to leave out (named like C(GPIB1)), without the warning
      that a board that pairs with nothing gives.
    - Not with I(restore).
    type: list
    elements: str
  backup:
    description:
    - Keep a backup of the live system before changing it (orvale's
      default). A run that changes nothing, and check mode, make none.
    type: bool
    default: true
  backup_dir:
    description:
    - The folder of the backups on the station. When left out, orvale uses
      the folder C(backups) beside the live system's store.
    - A backup named in I(restore) is looked up there too.
    type: path
  keep:
    description:
    - How many backups of the live system orvale keeps (the newest); older
      ones are removed. When left out, orvale keeps 10.
    type: int
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
  platform:
    platforms: posix
notes:
- orvale runs with its arguments as a list, never through a shell.
- Run the task with the privileges that the station's modification policy
  requires for imports into the live system (usually C(become)).
- The collection's action plugin of the same name transfers I(src); the
  module on its own takes only I(source) and I(restore).
seealso:
- module: kestrune.gpib.gpib_info
'''

EXAMPLES = r'''
- name: Bring the station's GPIB boards to the lab configuration
  kestrune.gpib.gpib_config:
    src: files/bench.kce
  become: true
  register: gpib

- name: Import a file already on the station into a given store, messages in Japanese
  kestrune.gpib.gpib_config:
    source: /srv/lab/bench.kce
    store: /var/lib/orvale/system.json
    lang: ja

- name: Send the settings of GPIB0 to GPIB2 and leave GPIB1 out
  kestrune.gpib.gpib_config:
    src: bench.ini
    map:
      GPIB0: GPIB2
    skip:
      - GPIB1

- name: Only look at what would change
  kestrune.gpib.gpib_config:
    src: bench.kce
  check_mode: true
  diff: true

- name: Roll the station back to the backup the import kept
  kestrune.gpib.gpib_config:
    restore: "{{ gpib.backup_file }}"
  become: true
  when: gpib.backup_file is defined
'''

RETURN = r'''
source:
  description: The place imported from (with I(src), the file on the
    controller; with I(restore), the backup).
  returned: when orvale ran
  type: str
  sample: /srv/lab/bench.kce
destination:
  description: The place imported into, as orvale names it.
  returned: when orvale ran
  type: str
  sample: system
backup_file:
  description: The backup orvale kept of the live system before changing
    it, for I(restore).
  returned: when a backup was made
  type: str
  sample: /var/lib/orvale/backups/system-20250102-130405-123456.kce
pairs:
  description: Each source board with the destination board it was applied
    to (or would be), or null when it has none.
  returned: when orvale ran
  type: list
  elements: dict
  sample: [{"source": "GPIB0", "destination": "GPIB2"}]
unpaired:
  description: The source boards that paired with no destination board and
    were not left out by I(skip); each also gives a warning.
  returned: when orvale ran
  type: list
  elements: str
  sample: ["GPIB7"]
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
  description: orvale's exit status - 0 done (in check mode, nothing would
    change), 3 changes pending in check mode, 1 an error. Not named C(rc),
    since Ansible takes a non-zero C(rc) for a failure and 3 is none in
    check mode.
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
from ansible_collections.kestrune.gpib.plugins.module_utils.orvale import (
    BOARD_NAME, EXIT_CHANGES_PENDING, EXIT_DONE, common_argument_spec, fail_without_document,
    failure_message, find_orvale, global_options, run_orvale)


def board_name(module, value, what):
    """`value` when it names a board as orvale does; fails the task
    otherwise."""
    if not isinstance(value, string_types) or not BOARD_NAME.match(value):
        hint = ''
        if what.startswith('map') and isinstance(value, string_types) and value.lower() == 'none':
            hint = '; to leave a board out, list it in skip'
        module.fail_json(msg='%s: "%s" is no board name (GPIB0 to GPIB255)%s' % (what, value, hint),
                         cmd=[])
    return value


def checked_boards(module, params):
    """The map's pairs and the skipped boards, each name checked."""
    pairs = []
    for source_board, destination_board in (params['map'] or {}).items():
        pairs.append((board_name(module, source_board, 'map key'),
                      board_name(module, destination_board, 'map value of %s' % source_board)))
    skipped = [board_name(module, board, 'skip') for board in params['skip'] or []]
    return sorted(pairs), skipped


def build_command(orvale, params, pairs, skipped, dry_run):
    cmd = [orvale] + global_options(params)
    if params['restore']:
        cmd += ['restore', params['restore'], '--json']
    else:
        cmd += ['import', params['source'], '--into', 'system', '--yes', '--json']
        for source_board, destination_board in pairs:
            cmd += ['--map', '%s=%s' % (source_board, destination_board)]
        for board in skipped:
            cmd += ['--skip', board]
    if params['store']:
        cmd += ['--store', params['store']]
    if not params['backup']:
        cmd.append('--no-backup')
    if params['backup_dir']:
        cmd += ['--backup-dir', params['backup_dir']]
    if params['keep'] is not None:
        cmd += ['--keep', str(params['keep'])]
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


def main():
    argument_spec = common_argument_spec()
    argument_spec.update(
        src=dict(type='path'),
        source=dict(type='path'),
        restore=dict(type='path'),
        map=dict(type='dict'),
        skip=dict(type='list', elements='str'),
        backup=dict(type='bool', default=True),
        backup_dir=dict(type='path'),
        keep=dict(type='int'),
    )
    module = AnsibleModule(
        argument_spec=argument_spec,
        mutually_exclusive=[('src', 'source', 'restore'), ('restore', 'map'), ('restore', 'skip')],
        required_one_of=[('src', 'source', 'restore')],
        supports_check_mode=True,
    )
    params = module.params
    if params['src']:
        module.fail_json(msg='src is a file on the controller, which the action plugin '
                             'kestrune.gpib.gpib_config transfers; run the module by that name',
                         cmd=[])
    if params['keep'] is not None and params['keep'] < 1:
        module.fail_json(msg='keep must be at least 1, not %d' % params['keep'], cmd=[])
    pairs, skipped = checked_boards(module, params)
    if params['source'] and not os.path.exists(params['source']):
        module.fail_json(msg='source %s does not exist' % params['source'], cmd=[])
    # A backup may be named by its name in the backups folder alone.
    if params['restore'] and os.sep in params['restore'] and not os.path.exists(params['restore']):
        module.fail_json(msg='restore %s does not exist' % params['restore'], cmd=[])

    cmd = build_command(find_orvale(module, params['orvale']), params, pairs, skipped,
                        module.check_mode)
    rc, document, stdout, stderr = run_orvale(module, cmd)
    if document is None:
        fail_without_document(module, cmd, rc, stdout, stderr)

    result = dict(
        cmd=cmd,
        exit_status=rc,
        stderr=stderr,
        source=document.get('source'),
        destination=document.get('destination'),
        pairs=document.get('pairs') or [],
        unpaired=document.get('unpaired') or [],
        changes=document.get('changes') or [],
        status=document.get('status') or {},
        message=document.get('message'),
    )
    if document.get('backup'):
        result['backup_file'] = document['backup']
    for board in result['unpaired']:
        if params['restore']:
            module.warn('%s of the backup has no board of its number in the live system and is '
                        'left out' % board)
        else:
            module.warn('%s of the source pairs with no board of the live system and is left '
                        'out; name its destination in map, or list it in skip' % board)

    if module.check_mode:
        ok = rc in (EXIT_DONE, EXIT_CHANGES_PENDING)
        changed = rc == EXIT_CHANGES_PENDING
    else:
        ok = rc == EXIT_DONE
        changed = bool(document.get('changed'))
    message = failure_message(document, stderr, rc)
    # orvale refuses an import in which no board pairs; this holds the task
    # to that whatever the exit status says.
    if ok and result['unpaired'] and not any(pair.get('destination') for pair in result['pairs']):
        ok = False
        message = 'none of the source boards (%s) pairs with a board of the live system' % (
            ', '.join(result['unpaired']))
    if not ok:
        result['changed'] = False
        module.fail_json(msg=message, **result)

    result['changed'] = changed
    if module._diff:
        result['diff'] = board_diffs(document)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
