; Demonstration catalogue for drvset: invented vendors and printers.
; Check it with:  drvset DEMO.CTL -L   (the summary should read "No ... errors").
;
; The installer's own texts.
.MAIN_TITLE "PRINTER DRIVER INSTALLATION (DEMO)"
.VTITLE "Manufacturer"
.PTITLE "Printer"
.MENU_HELP 1 "MARK.HLP"
.MENU_HELP 2 "LIST.HLP"
.MENU_HELP 3 "INSTALL.HLP"
.DISK_VOLNAME "DEMO PRINT DISK "
.DEFAULT_DRIVER "Generic printer"
;
; Info messages, shown below the pick lists while a printer that names one is
; highlighted. Message 3 has more lines than the strip holds: F1 shows it whole.
.INFO_MESSAGE 1
"The Quillmark 24-pin models need the wide carriage"
"width tables; both are installed with the driver."
.ENDMSG
.INFO_MESSAGE 2
"Set the DIP switches for IBM emulation before use."
.ENDMSG
.INFO_MESSAGE 3
"This laser printer prints at 300 dots per inch."
"Use the Landscape width table for wide reports."
"A font cartridge is not needed."
"Paper trays: upper (letter) and lower (legal)."
"The driver supports manual feed from the front slot."
"Duplex printing is not supported by this driver."
"Envelopes: use the manual feed with the flap up."
"Toner saving mode is selected on the printer panel."
"Memory upgrades beyond 1 MB are not used."
"See the printer manual for the test page."
.ENDMSG
;
; Vendors and their printers: display name, driver file, options. A library keeps
; 20 characters of each printer's name (the profile message, or else the vendor's
; name and the printer's joined), and finds an installed printer again by them:
; every name whose first 20 characters would be another's gets a .PROFMSG.
.VENDOR "Quillmark"
.PRINTERS
"Quillmark QM-9"          "QM9.GPD"    .PROFMSG "QM-9 draft"
"Quillmark QM-24"         "QM24.GPD"   .INFOMSG 1 .PROFMSG "QM-24 letter"
"Quillmark QM-24 Wide"    "QM24W.GPD"  .INFOMSG 1 .PROFMSG "QM-24 wide carriage"
.VENDOR "Brightline"
.PRINTERS
"Brightline Laser 300"    "BL300.GPD"  .INFOMSG 3 .PROFMSG "BL300 laser"
"Brightline Laser 600"    "BL600.GPD"  .PROFMSG "BL600 laser"
"Brightline InkJet 2"     "BLINK2.GPD" .INFOMSG 2 .PROFMSG "BL InkJet 2"
.VENDOR "Ostrander"
.PRINTERS
"Ostrander Daisy 15"      "OSD15.GPD"  .PROFMSG "Daisy 15"
"Ostrander Daisy 35"      "OSD15.GPD"  .PROFMSG "Daisy 35"
; A driver name that begins with P999 lists a printer that is not supported: it is
; left out of an install with a notice.
"Ostrander Plotter 1"     "P999PLT.GPD" .PROFMSG "Plotter 1"
.VENDOR "Tessel"
.ITEMS "Tessel T-100"     "T100.GPD"
"Tessel T-200"            "T200.GPD"
.ENDLIST
