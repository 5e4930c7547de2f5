-- Appends the installed folder to the system's PATH on install and takes
-- it away on uninstall: the Environment row WiX writes for
-- <Environment Name="PATH" Value="[INSTALLDIR]" Action="set" Part="last"
-- System="yes" Permanent="no"/> ("=" set, "-" removed on uninstall,
-- "*" the system's variable; "[~];" keeps what PATH holds before it),
-- and the standard actions that apply it, at their usual places.
-- One statement a line (RunMsiSql.cmake).
CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)
INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('OrvaleOnPath', '=-*PATH', '[~];[INSTALLDIR]', 'Program')
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)
