# -*- coding: utf-8 -*-

# The controller's side of gpib_config: a src on the controller is put in the
# task's temporary folder on the station (in check mode too, since the dry
# run reads it) and imported from there as the module's source; the folder
# goes at the end of the task. Everything else is the module's.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
from collections.abc import Mapping

from ansible.errors import AnsibleError
from ansible.module_utils.common.text.converters import to_text
from ansible.plugins.action import ActionBase

MODULE = 'kestrune.gpib.gpib_config'


def kce_name(path):
    # orvale tells a portable configuration from a template file by its
    # name: the copy keeps that, and nothing else of the controller's name.
    return 'source.kce' if path.lower().endswith('.kce') else 'source.template'


def named_as_controller_file(result, remote, src):
    """Puts the controller's path in place of the temporary copy's in what
    the task shows."""
    def swap(text):
        return text.replace(remote, src) if isinstance(text, str) else text
    for key in ('msg', 'message', 'stderr'):
        if key in result:
            result[key] = swap(result[key])
    if result.get('source') == remote:
        result['source'] = src
    for diff in result.get('diff') or []:
        for key in ('before_header', 'after_header'):
            if key in diff:
                diff[key] = swap(diff[key])
    return result


class ActionModule(ActionBase):

    TRANSFERS_FILES = True

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp  # has no effect since Ansible 2.5

        args = dict(self._task.args)
        if 'map' in args and args['map'] is not None and not isinstance(args['map'], Mapping):
            # The module's dict type would also take "GPIB0=GPIB2" texts.
            result.update(failed=True, cmd=[],
                          msg='map must be a mapping of source boards to destination boards, '
                              'such as {GPIB0: GPIB2}, not %r' % (args['map'],))
            return result
        src = args.pop('src', None)
        if src is None:
            result.update(self._execute_module(module_name=MODULE, module_args=args,
                                               task_vars=task_vars))
            return result
        if args.get('source') or args.get('restore'):
            result.update(failed=True, cmd=[],
                          msg='parameters are mutually exclusive: src|source|restore')
            return result

        local = None
        try:
            try:
                found = self._find_needle('files', to_text(src))
            except AnsibleError as error:
                # Ansible's own text goes on about copy's remote_src.
                result.update(failed=True, cmd=[],
                              msg='src %s: %s; a file on the station goes in source'
                                  % (src, to_text(error).splitlines()[0].rstrip('.')))
                return result
            if not os.path.isfile(found):
                result.update(failed=True, cmd=[], msg='src %s is not a file' % found)
                return result
            try:
                local = self._loader.get_real_file(found, decrypt=True)
            except AnsibleError as error:
                result.update(failed=True, cmd=[], msg='src %s: %s' % (found, to_text(error)))
                return result

            if self._connection._shell.tmpdir is None:
                self._make_tmp_path()
            remote = self._connection._shell.join_path(self._connection._shell.tmpdir,
                                                       kce_name(found))
            self._transfer_file(local, remote)
            self._fixup_perms2((self._connection._shell.tmpdir, remote))

            args['source'] = remote
            module_result = self._execute_module(module_name=MODULE, module_args=args,
                                                 task_vars=task_vars)
            result.update(named_as_controller_file(module_result, remote, found))
        finally:
            if local is not None:
                self._loader.cleanup_tmp_file(local)
            self._remove_tmp_path(self._connection._shell.tmpdir)
        return result
