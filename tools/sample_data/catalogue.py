"""The sample disc's catalogue: vendors, product types, products and the
documents inside each product's archive. Everything here is invented; the
telephone numbers are 555 numbers and the web addresses lie under the
example domains.

Texts are Python strings; the generator turns them into code page 437 bytes
with CR LF line breaks. Memo texts (description, advert) are written as
paragraphs: the lines of a paragraph are joined into one, as a memo editor
stores them.
"""

# ---------------------------------------------------------------------------
# Vendors. goodaddres: Y good, N last known data, M moved without forwarding
# address, U unknown to the post office; X and blank are other values, which
# the program treats like Y.

VENDORS = {
    "corvid": dict(
        name="Corvid Bay Software",
        address=("1140 Marrow Lane, Suite 4", "Port Alder, WA 98361", ""),
        goodaddres="Y", country="USA",
        phones="(360) 555-0143, fax (360) 555-0144",
        web="www.corvidbay.example.com"),
    "dufresne": dict(
        name="Logiciels Dufresne enr.",
        address=("2217, rue des Érables", "Québec (Québec)", "G1R 5P7"),
        goodaddres="Y", country="Canada",
        phones="(418) 555-0190",
        web="www.dufresne.example.org"),
    "tallgrass": dict(
        name="Tallgrass Computing",
        address=("P.O. Box 7731", "Emporia Flats, KS 66802", ""),
        goodaddres="N", country="USA",
        phones="(620) 555-0112",
        web=""),
    "mooncalf": dict(
        name="Mooncalf Games",
        address=("38 Wickham Road", "Little Haversham", "Bucks MK19 7ZZ"),
        goodaddres="Y", country="United Kingdom",
        phones="+44 1908 555 0177",
        web="www.mooncalf.example.net"),
    "koessler": dict(
        name="Kössler Datentechnik",
        address=("Lindwurmstraße 112", "80337 München", ""),
        goodaddres="M", country="Germany",
        phones="+49 89 555 0192, Fax +49 89 555 0193",
        web="www.koessler.example.com"),
    "fenwick": dict(
        name="Fenwick Hollow Software",
        address=("9 Old Mill Road", "Fenwick Hollow, VT 05091", ""),
        goodaddres="U", country="USA",
        phones="(802) 555-0138",
        web=""),
    "pickering": dict(
        name="Pickering Data Works",
        address=("455 Commerce Park Dr., Unit 12", "Carrollton Mills, OH 44615", ""),
        goodaddres="Y", country="USA",
        phones="(330) 555-0165, BBS (330) 555-0166",
        web="www.pickering.example.com"),
    "lanterns": dict(
        name="Nine Lanterns Software",
        address=("12-1 Harbourview Terrace", "Wellington 6011", ""),
        goodaddres="Y", country="New Zealand",
        phones="+64 4 555 0123",
        web="www.ninelanterns.example.net"),
    "ardentowl": dict(
        name="Ardent Owl Software",
        address=("3306 Sycamore Bend", "Austin Ridge, TX 78610", ""),
        goodaddres="Y", country="USA",
        phones="(512) 555-0181, BBS (512) 555-0182",
        web="www.ardentowl.example.com"),
    "lindqvist": dict(
        name="Lars-Åke Lindqvist",
        address=("Köpmansgatan 14", "411 13 Göteborg", ""),
        goodaddres="X", country="Sweden",
        phones="+46 31 555 01 47",
        web="www.lindqvist.example.org"),
    "quill": dict(
        name="Quillfeather Press",
        address=("78 Ravenhill Court", "Cedar Falls Junction, IA 50614", ""),
        goodaddres="Y", country="USA",
        phones="(319) 555-0150",
        web="www.quillfeather.example.com"),
    "vexley": dict(
        name="Vexley Systems, Inc.",
        address=("2020 Industrial Pkwy", "Suite 300", "Marlow Heights, MD 20748"),
        goodaddres="Y", country="USA",
        phones="(301) 555-0107, orders (800) 555-0108",
        web="www.vexley.example.com"),
    "ostrander": dict(
        name="Ostrander & Pike",
        address=("17 Wharf Street", "Hobart TAS 7000", ""),
        goodaddres="Y", country="Australia",
        phones="+61 3 5550 1234",
        web="www.ostranderpike.example.net"),
    "harrowgate": dict(
        name="Harrowgate Softworks",
        address=("Unit 5, Tannery Yard", "Harrowgate Lane", "Leeds LS7 9QQ"),
        goodaddres="N", country="United Kingdom",
        phones="+44 113 555 0160",
        web=""),
    "verbeek": dict(
        name="Jan-Willem Verbeek",
        address=("Prinsengracht-achter 211", "1016 XX Amsterdam", ""),
        goodaddres="Y", country="Netherlands",
        phones="+31 20 555 0171",
        web="www.verbeek.example.org"),
    "bramble": dict(
        name="Bramblewood Educational Software",
        address=("640 Schoolhouse Road", "Millersport Bend, PA 17032", ""),
        goodaddres="Y", country="USA",
        phones="(717) 555-0129, fax (717) 555-0130",
        web="www.bramblewood.example.org"),
    "starlane": dict(
        name="Starlane Software",
        address=("501 Observatory Way", "Flagstone, AZ 86002", ""),
        goodaddres="Y", country="USA",
        phones="(928) 555-0118",
        web="www.starlane.example.com"),
    "tinderbox": dict(
        name="Tinderbox Labs",
        address=("2771 Bayshore Loop", "Palmetto Key, FL 33950", ""),
        goodaddres="M", country="USA",
        phones="(941) 555-0175",
        web=""),
    "boreal": dict(
        name="Groupe Boréal Informatique",
        address=("4410, boul. Saint-Hubert, bur. 2", "Montréal (Québec)", "H2J 2W9"),
        goodaddres="Y", country="Canada",
        phones="(514) 555-0136, téléc. (514) 555-0137",
        web="www.boreal.example.net"),
    "kestrel": dict(
        name="Gray Kestrel Software",
        address=("44 Foundry Street", "Lowell Crossing, MA 01852", ""),
        goodaddres="Y", country="USA",
        phones="(978) 555-0146",
        web="www.graykestrel.example.com"),
    "dunmore": dict(
        name="Dunmore & Finch Business Software",
        address=("1802 Granary Row", "Hollis Prairie, NE 68502", ""),
        goodaddres="Y", country="USA",
        phones="(402) 555-0153, fax (402) 555-0154",
        web="www.dunmorefinch.example.com"),
    "pellucid": dict(
        name="Pellucid Systems",
        address=("Suite 9, 230 Lakeview Drive", "Orillia Sound, ON  L3V 9Z9", ""),
        goodaddres="", country="Canada",
        phones="(705) 555-0119",
        web="www.pellucid.example.org"),
    "thornbury": dict(
        name="Thornbury Microsystems",
        address=("The Old Forge", "High Street, Thornbury Magna", "Gloucs. GL35 8ZZ"),
        goodaddres="Y", country="United Kingdom",
        phones="+44 1454 555 0184, BBS 555 0185",
        web="www.thornbury.example.net"),
    "kettle": dict(
        name="Whistling Kettle Software",
        address=("212 Orchard Hill Road", "Applegate Corners, NC 27513", ""),
        goodaddres="Y", country="USA",
        phones="(919) 555-0161",
        web="www.whistlingkettle.example.com"),
    "okanagan": dict(
        name="Okanagan Bytes",
        address=("RR 2, Site 14, Comp 6", "Summerland Bench, BC  V0H 9Z9", ""),
        goodaddres="U", country="Canada",
        phones="(250) 555-0104",
        web=""),
    "ravel": dict(
        name="Ravelston Research",
        address=("3 Carrick Close", "Dunmarren, Fife KY9 9ZZ", ""),
        goodaddres="Y", country="United Kingdom",
        phones="+44 1592 555 0158",
        web="www.ravelston.example.net"),
}

# ---------------------------------------------------------------------------
# Product types, in the order they stand in DBTYPES.DBF (not alphabetical:
# the picker reads them through its index). UTIL has no products of its own
# and is the beginning of UTILITIES; NETWORK has no products at all; the one
# OS/2 product has no archive on the disc.

TYPES = [
    ("BUSINESS", """Accounting, invoicing, payroll, inventory and other programs
        for running a small business or an office."""),
    ("COMMS", """Communications: terminal programs, mail readers and bulletin
        board (BBS) software for use with a modem."""),
    ("DATABASE", """Database managers, card files and list keepers, and tools
        for dBASE-compatible files."""),
    ("EDUCATION", """Programs that teach: typing tutors, mathematics and
        geography drills, science simulations for school and home."""),
    ("GAMES", """Arcade, strategy, adventure, puzzle and card games for DOS.
        Most of them run on any PC with CGA, EGA or VGA; each entry says when
        a game needs a sound card, a mouse, a joystick or a hard disk."""),
    ("GRAPHICS", """Drawing and painting programs, image viewers and
        converters, sign and banner makers."""),
    ("HOME", """Household budgets, recipes, genealogy and other programs for
        the home and family."""),
    ("PROGRAMMING", """Tools for programmers: libraries, editors for code and
        binary files, batch file utilities."""),
    ("TEXT", """Word processors, text editors, spelling checkers and other
        programs for writing."""),
    ("UTILITIES", """Disk and file utilities: file finders, disk space maps,
        memory reports, archive tools and backup programs."""),
    ("UTIL", """Small single-purpose DOS utilities distributed as one
        program file. This class is being merged into UTILITIES; new entries
        are filed there."""),
    ("WINDOWS", """Programs for Microsoft Windows 3.1 and later. They need
        Windows to run and cannot be started from the DOS prompt."""),
    ("OS/2", """Programs for the OS/2 operating system, version 2.1 or
        later."""),
    ("NETWORK", """Utilities for local area networks: user lists, print queue
        managers and login tools. No entries in this edition."""),
]


# ---------------------------------------------------------------------------
# Products, in the order they stand in TOBRIX.DBF. Each product:
#   name, vendor (key of VENDORS), type, price, reldate/adddate (y, m, d) or
#   None, catname ('' when not on the disc), filesize, disknum, description,
#   advert, readme (opening of the archive's README.TXT), docs (further
#   archive members as (name, text)), archive=False for no ZIP on the disc.

PRODUCTS = [
    dict(
        name="DISKMAP", vendor="corvid", type="UTILITIES", price="$15",
        reldate=(1996, 4, 2), adddate=(1996, 6, 18),
        catname="DISKMAP", filesize=48211, disknum=1,
        description="""Draws a map of your hard disk showing which directories
            take up the space. Each directory is a bar scaled to its size,
            with its share of the disk in per cent; press Enter on a bar to
            go into that directory.""",
        advert="""Registered users receive DISKMAP with the printed-report
            option and a coupon for $10 off DISKMAP PRO.""",
        readme="""DISKMAP shows where the space on your hard disk has gone. It
            reads the directory tree once and draws one bar per directory,
            largest first.""",
        docs=[("DISKMAP.DOC", """
            DISKMAP 2.1 - Disk space map
            ============================

            Usage:   DISKMAP [drive:] [/M] [/S]

              drive:   the drive to map (default: the current drive)
              /M       monochrome screen
              /S       sort by name instead of size

            Keys in the map:
              Up, Down     move the highlight
              Enter        open the highlighted directory
              Backspace    back to the parent directory
              F2           totals for the whole drive
              Esc          leave DISKMAP

            DISKMAP never writes to your disk. It needs 180K of free memory;
            very large drives (over 2000 directories) need 256K.
            """)],
    ),
    dict(
        name="ORBIT", vendor="mooncalf", type="GAMES", price="£10",
        reldate=(1994, 11, 20), adddate=(1995, 2, 3),
        catname="ORBIT11", filesize=236870, disknum=3,
        description="""A space trading game for one player. Buy cargo cheap on
            one of eleven moons, sell it dear on another, and stay clear of
            the customs cutters. EGA or VGA.""",
        advert="""Registration brings the full galaxy of 40 moons, the
            cargo-hold upgrades and the hint book. Ask Mooncalf Games for
            their free catalogue of arcade titles.""",
        readme="""ORBIT is a game of buying low and selling high between the
            moons of a gas giant. This is version 1.1 of the shareware
            edition, with eleven of the forty moons.""",
        docs=[("ORBIT.DOC", """
            ORBIT - How to play
            -------------------

            You start with a battered freighter, 2,000 credits and a hold
            for twenty crates. Each moon buys and sells its own goods; the
            prices change every game week.

            Keys:  arrow keys  steer        T  trade screen
                   Space       fire thrust  M  star map
                   F1          help         Q  quit and save

            The customs cutters stop ships carrying contraband (marked with
            a star on the trade screen). Pay the fine or run for it.

            Your game is saved in ORBIT.SAV when you quit with Q.
            """), ("FILE_ID.DIZ", """
            ORBIT v1.1 - space trading game. Buy
            and sell cargo between 11 moons, dodge
            customs. EGA/VGA, mouse optional.
            Shareware from Mooncalf Games (UK).
            """)],
    ),
    dict(
        name="TALLYHO INVOICE", vendor="dunmore", type="BUSINESS",
        price="$29.95 reg.", reldate=(1995, 9, 12), adddate=(1997, 1, 8),
        catname="TALLYHO", filesize=312480, disknum=4,
        description="""Invoicing and accounts receivable for the small
            business. Keeps customers and items, prints invoices and
            statements on plain paper or pre-printed forms, and shows who
            owes what and since when. Up to 32,000 invoices per company,
            any number of companies. Ages receivables at 30, 60 and 90
            days, prints reminder letters in three degrees of firmness, and
            exports the month's sales to LEDGERLINE and other ledgers.""",
        advert="""Version 3 adds sales tax for two jurisdictions and an
            export of the month's invoices for your accountant.

            Site licences for five or more machines: ask for a quote.""",
        readme="""TALLYHO INVOICE writes and tracks invoices. It is meant
            for firms that send up to a few hundred invoices a month and
            want to know at a glance who is late in paying.""",
        docs=[("INVOICE.DOC", """
            TALLYHO INVOICE 3.0
            -------------------

            Installing:  copy all files to a directory of their own, for
            example C:\\TALLYHO, and type TALLYHO. The first start asks for
            your firm's name and address; these go on every invoice.

            Main menu:
              1  Write invoices          5  Customer list
              2  Record payments         6  Item list
              3  Statements              7  Aging report
              4  Print invoices          8  Set-up

            Back up the data files (*.TLY) at least once a week. The
            set-up menu has a backup option that copies them to a floppy.
            """)],
    ),
    dict(
        name="MEMWATCH", vendor="koessler", type="UTILITIES", price="DM 25",
        reldate=(1995, 3, 14), adddate=(1995, 8, 30),
        catname="memwatch", filesize=31744, disknum=2,
        description="""Shows how conventional, upper, expanded and extended
            memory are used: which programs, drivers and TSRs own each block,
            and how much is left.""",
        advert="",
        readme="""MEMWATCH lists every block of memory on your PC and the
            program that owns it. English and German screens.""",
        docs=[("MEMWATCH.TXT", """
            MEMWATCH 1.4  (c) Kössler Datentechnik, München

            MEMWATCH            summary of all memory types
            MEMWATCH /C         conventional memory, block by block
            MEMWATCH /U         upper memory blocks
            MEMWATCH /X         expanded (EMS) and extended (XMS) memory
            MEMWATCH /D         German screens (Deutsch)

            The output can be redirected to a file or the printer:
                MEMWATCH /C > MEMORY.TXT

            MEMWATCH only reads. It changes nothing in your CONFIG.SYS or
            AUTOEXEC.BAT.
            """)],
    ),
    dict(
        name="PORTHOLE TERM", vendor="thornbury", type="COMMS", price="£15",
        reldate=(1993, 6, 1), adddate=(1996, 10, 14),
        catname="PORTHOLE", filesize=201113, disknum=6,
        description="""A terminal program for modems up to 28,800 bps, with
            ANSI and VT100 emulation, a dialing directory of 100 entries,
            Zmodem, Ymodem and Xmodem transfers and a simple script
            language for automatic log-ons.""",
        advert="""PORTHOLE has been on British bulletin boards since 1993.
            Registered users may call our support BBS at any hour; the
            number is in the registration letter.

            New in 2.5: a scroll-back buffer of 500 lines, capture to file,
            and a chat window split across the screen. The script language
            now has IF, GOTO and WAITFOR, enough to log on to most boards
            and collect your mail while you make the tea.

            Registration is £15 by cheque or postal order from the UK, or
            US$25 in notes from abroad (we regret we cannot take foreign
            cheques).""",
        readme="""PORTHOLE TERM is a terminal program for bulletin boards and
            on-line services. It needs a modem that takes AT commands, on COM1 to
            COM4.""",
        docs=[("PORTHOLE.DOC", """
            PORTHOLE TERM 2.5 - Quick reference

            Alt-D   dialing directory      Alt-U   upload a file
            Alt-S   run a script           Alt-L   download a file
            Alt-C   clear screen           Alt-H   hang up
            Alt-B   scroll-back buffer     Alt-X   exit

            Set your modem's port and speed with PORTHOLE /SETUP. The
            settings are kept in PORTHOLE.CFG.

            Scripts are plain text files with the extension .PSC; see
            SAMPLE.PSC for a log-on script with comments.
            """), ("SAMPLE.PSC", """
            ; Log on to a board and read mail. Edit the names below.
            DIAL "555-0185"
            WAITFOR "name:"
            SEND "JOHN SMITH^M"
            WAITFOR "password:"
            SEND "SECRET^M"
            WAITFOR "Main menu"
            SEND "M^M"
            """)],
    ),
    dict(
        name="ORBIT", vendor="starlane", type="EDUCATION",
        price="$20 + $4 s/h", reldate=(1997, 5, 19), adddate=(1997, 7, 2),
        catname="ORBITSIM", filesize=154902, disknum=5,
        description="""Simulates the orbits of planets, moons and satellites.
            Launch a satellite with the speed and angle you choose and watch
            whether it circles, falls back or escapes.""",
        advert="""Teachers: a classroom pack with worksheets for grades 7 to
            12 is available with the registered version.""",
        readme="""ORBIT is a physics simulator for the classroom and the
            curious. It draws orbits to scale and keeps the clock running
            so that you can see Kepler's laws at work.""",
        docs=[("LESSONS.TXT", """
            ORBIT - Suggested lessons

            1. Circular orbit. Put a satellite 400 km above the Earth and
               find the speed at which it neither falls nor rises.
            2. Escape. Raise the speed step by step until the satellite
               leaves for good. Compare with the escape speed formula.
            3. The Moon. Load MOON.ORB and measure the length of a month.
            4. Two suns. Load BINARY.ORB and explain why the planet's path
               never repeats.

            Press F1 at any time for help on the keys.
            """)],
    ),
    dict(
        name="LEDGERLINE", vendor="pickering", type="BUSINESS", price="$49",
        reldate=(1996, 2, 27), adddate=(1998, 11, 23),
        catname="LEDGLINE", filesize=498366, disknum=4,
        description="""Double-entry bookkeeping with general ledger, accounts
            payable and receivable, bank reconciliation and budget reports.
            A chart of accounts for retail, service and non-profit
            organisations is included.""",
        advert="""LEDGERLINE 4 is used by more than three thousand small
            firms and clubs. It asks no knowledge of accounting beyond
            debits and credits, and the manual on this disc (in the folder
            DOCS) explains even those.

            Registered users get free telephone support for a year and
            notice of every update.""",
        readme="""LEDGERLINE keeps the books of a small firm or a club. The
            full manual is in DOCS\\MANUAL.TXT inside this archive.""",
        docs=[("DOCS/MANUAL.TXT", """
            LEDGERLINE 4 - User's manual
            ============================

            1. Setting up
            -------------
            Choose a chart of accounts: RETAIL.CHT, SERVICE.CHT or
            NONPROF.CHT. You can add and rename accounts later, but not
            change an account's class (asset, liability, equity, income,
            expense) once entries have been posted to it.

            2. Entering transactions
            ------------------------
            Every entry has a date, a reference, and two or more lines
            whose debits and credits balance. LEDGERLINE will not post an
            entry that does not balance.

            3. Month end
            ------------
            Reconcile each bank account against its statement, print the
            trial balance, then close the month. Closed months can be
            reopened from the Set-up menu with the supervisor password.

            4. Reports
            ----------
            Trial balance, income statement, balance sheet, budget against
            actual, aged payables and receivables. All reports can be sent
            to the screen, the printer or a text file.
            """), ("WHATSNEW.TXT", """
            LEDGERLINE 4.2
              - dates after 1999 are entered and sorted correctly
              - budget report by quarter
              - faster posting on large files
            """)],
    ),
    dict(
        name="Payroll Clerk", vendor="tallgrass", type="BUSINESS",
        price="$35", reldate=(1993, 1, 15), adddate=(1994, 3, 9),
        catname="PAYCLERK", filesize=188416, disknum=4,
        description="""Payroll for up to 50 employees: hourly and salaried
            pay, federal and state withholding tables, W-2 forms and
            quarterly reports.""",
        advert="""Updated withholding tables are mailed to registered users
            every January.""",
        readme="""Payroll Clerk computes and prints paychecks for a small
            business in the USA. The tables on this disc are for 1994.""",
        docs=[("PAYROLL.DOC", """
            Payroll Clerk 2.0

            Before the first pay run:
              - enter your firm's federal and state tax numbers (Set-up)
              - enter each employee with rate, filing status and allowances
              - check the withholding tables (Tables menu) for your state

            Each pay run: enter hours, print the register, check it, then
            print the checks. Quarterly and year-end reports are on the
            Reports menu.

            This program does not file anything for you. Check its figures
            against the official tables before you rely on them.
            """)],
        ctrl_z=("PAYROLL.DOC",),
    ),
    dict(
        name="STOCKROOM", vendor="vexley", type="BUSINESS", price="$59",
        reldate=(1997, 10, 6), adddate=(1998, 1, 12),
        catname="STOCKRM", filesize=402655, disknum=4, archive=False,
        description="""Inventory control: stock levels, reorder points,
            purchase orders, receiving and physical counts, with bar code
            labels on any laser printer.""",
        advert="""Network version for up to 10 users on one file server:
            $199.""",
    ),
    dict(
        name="RELAY", vendor="lanterns", type="COMMS", price="NZ$30",
        reldate=(1996, 8, 8), adddate=(1996, 8, 8),
        catname="RELAY", filesize=95327, disknum=6,
        description="""An off-line mail reader for QWK mail packets. Read and
            answer your bulletin board mail at leisure, then send all the
            replies in one short call.""",
        advert="",
        readme="""RELAY reads QWK mail packets from bulletin boards and
            writes REP reply packets.""",
        docs=[("RELAY.DOC", """
            RELAY 1.3 - Off-line mail reader

            1. Download a mail packet (BOARDID.QWK) from your board.
            2. Start RELAY BOARDID.QWK.
            3. Read with the arrow keys; press R to reply, E to write a new
               message, Q to quit.
            4. Upload the reply packet BOARDID.REP on your next call.

            RELAY keeps a tag line file (TAGLINES.TXT). Add your own, one
            per line, up to 70 characters each.
            """)],
    ),
    dict(
        name="CHURCH & CLUB MEMBERSHIP ROLLS", vendor="dunmore",
        type="DATABASE", price="$25", reldate=(1994, 5, 30),
        adddate=(1996, 3, 4), catname="CLUBROLL", filesize=143360,
        disknum=5,
        description="""Membership lists for churches, clubs and societies:
            addresses, dues, attendance and committees, with mailing labels
            and a birthday list.""",
        advert="""A Spanish-language edition is available on request.""",
        readme="""CHURCH & CLUB MEMBERSHIP ROLLS keeps the member list of a
            church, club or society and prints labels and reports.""",
        docs=[("ROLLS.DOC", """
            Membership Rolls 2.2

            Files:  MEMBERS.DBF   the members (dBASE III format)
                    DUES.DBF      dues paid
                    GROUPS.DBF    committees and groups

            The data files are ordinary dBASE III files, so other programs
            can read them. Do not change their structure.

            Labels: 1, 2 or 3 across, on continuous or laser sheets. Choose
            the layout on the Labels screen and print one test sheet first.
            """)],
    ),
    dict(
        name="STARFALL", vendor="tinderbox", type="GAMES", price="$10",
        reldate=(1992, 7, 4), adddate=(1995, 5, 22),
        catname="STARFALL", filesize=121508, disknum=3,
        description="""Fast arcade action: shoot down the falling stars
            before they reach the city. Twenty waves, three difficulty
            levels, sound card support.""",
        advert="",
        readme="""STARFALL is an arcade game for VGA and a joystick or the
            keyboard.""",
        docs=[("STARFALL.TXT", """
            STARFALL

            Left/Right arrows or joystick   move the cannon
            Space or fire button            shoot
            P                               pause
            Esc                             end the game

            Every tenth wave brings a comet: it takes three hits.
            High scores are kept in STARFALL.HI.

            Sound: any sound card set to port 220. Start with
            STARFALL /Q for no sound.
            """)],
    ),
    dict(
        name="FILEWARDEN", vendor="kestrel", type="UTILITIES",
        price="$19.95", reldate=(1997, 3, 3), adddate=(1997, 9, 15),
        catname="FILEWARD", filesize=67930, disknum=1,
        description="""Finds files anywhere on all your drives by name, date,
            size or text inside them, then copies, moves, deletes or views
            the files found.""",
        advert="""FILEWARDEN searches a 500 MB drive in under ten seconds on
            a 486. Try it on your own disk and see.""",
        readme="""FILEWARDEN finds files. Give it a name, a date range, a
            size or a word, and it lists every matching file on the drives
            you choose.""",
        docs=[("FWARDEN.DOC", """
            FILEWARDEN 3.0

            Examples:
              FW *.DOC                    every .DOC file on the current drive
              FW *.* /D:01-01-97          files changed since 1 January 1997
              FW *.TXT /T:"budget"        text files that contain "budget"
              FW *.* /S:>1000000 /A       files over a million bytes, all drives

            In the list of files found:
              Enter  view   C  copy   M  move   Del  delete   Esc  quit
            """)],
    ),
    dict(
        name="CAPITALS QUIZ", vendor="dufresne", type="EDUCATION",
        price="15 $ CAN", reldate=(1995, 10, 2), adddate=(1996, 1, 17),
        catname="CAPQUIZ", filesize=88064, disknum=5,
        description="""A geography quiz of the world's countries, capitals
            and flags, in English or French. Four levels, from the
            provinces of Canada to every country in the world.""",
        advert="""Une version française complète est incluse: tapez CAPQUIZ
            /F. La version enregistrée ajoute les cartes en couleurs et
            les drapeaux de tous les pays.

            The registered version adds colour maps and the flags of every
            country.""",
        readme="""CAPITALS QUIZ - questions on countries, capitals and flags.
            English: CAPQUIZ. Français: CAPQUIZ /F.""",
        docs=[("LISEZMOI.TXT", """
            CAPITALS QUIZ / QUIZ DES CAPITALES

            Pour jouer en français, tapez CAPQUIZ /F.

            Niveaux:
              1  Provinces et territoires du Canada
              2  Amérique du Nord et du Sud
              3  Europe
              4  Le monde entier

            Logiciels Dufresne, 2217, rue des Érables, Québec (Québec)
            """)],
    ),
    dict(
        name="BRASS KEEP", vendor="fenwick", type="GAMES", price="$12",
        reldate=(1991, 10, 31), adddate=(1994, 4, 11),
        catname="BRASSKP", filesize=176290, disknum=3,
        description="""A text adventure in a clockwork castle. Explore
            eighty rooms, solve the puzzles of the brass automatons and find
            the way out of the keep before the great clock strikes
            twelve.""",
        advert="""Letters to Fenwick Hollow Software have come back marked
            "unknown" since 1995. The program is still shareware; the
            author's last address is given for reference.""",
        readme="""BRASS KEEP is an interactive fiction. You type what you
            want to do in plain English: GO NORTH, TAKE THE KEY, WIND THE
            CLOCK.""",
        docs=[("HINTS.TXT", """
            BRASS KEEP - a few hints (spoilers below!)

            - The gatekeeper only listens to people who knock twice.
            - Oil is useful. So is patience.
            - The clock room cannot be entered until you carry the small
              brass key AND the oil can.
            - SAVE often. Type RESTORE to go back to a saved game.
            """)],
    ),
    dict(
        name="DISKMAP PRO", vendor="corvid", type="UTILITIES", price="$39",
        reldate=(1997, 11, 10), adddate=(1998, 1, 26),
        catname="", filesize=0, disknum=0, archive=False,
        description="""The commercial edition of DISKMAP, with network drive
            support, maps printed on any printer and a duplicate file
            finder. Sold by mail order only; not on this disc.""",
        advert="""Order from Corvid Bay Software. DISKMAP users who have
            registered pay $29.""",
    ),
    dict(
        name="GLYPHDRAW", vendor="pellucid", type="GRAPHICS", price="$30",
        reldate=(1996, 5, 13), adddate=(1997, 4, 7),
        catname="GLYPHDRW", filesize=356011, disknum=7,
        description="""A drawing program for VGA with lines, curves, boxes,
            fills and text in eight scalable fonts. Saves and loads PCX and
            BMP files and prints on dot-matrix and laser printers.""",
        advert="""Draw with the mouse or the keyboard. Undo up to 20 steps.
            Fonts for Cyrillic and Greek available to registered users.""",
        readme="""GLYPHDRAW is a drawing program. It needs a VGA card and
            works best with a mouse.""",
        docs=[("GLYPHDRW.DOC", """
            GLYPHDRAW 2.0

            Tools (press the letter or click the icon):
              L line    C curve    B box    E ellipse
              F fill    T text     S select P pick colour

            Ctrl-Z undoes the last step (up to 20). Files are saved as PCX
            unless you give the extension .BMP.

            Printing: set your printer with GLYPHDRW /P. 9- and 24-pin
            dot-matrix printers and PCL laser printers are supported.
            """)],
    ),
    dict(
        name="WinPlanner", vendor="vexley", type="WINDOWS",
        price="$34.95 reg.", reldate=(1998, 2, 16), adddate=(1998, 6, 1),
        catname="WINPLAN", filesize=612352, disknum=7,
        description="""A day planner for Windows: appointments, to-do lists,
            an address book and alarms, with printed pages for the most
            popular paper organisers.""",
        advert="""WinPlanner reminds you of appointments even when it is
            minimised, and prints week-on-two-pages layouts for the common
            binder sizes.

            Registered users receive WinPlanner Notes, an add-on for
            free-form notes linked to days.""",
        readme="""WinPlanner runs under Windows 3.1 and Windows 95. Run
            SETUP.EXE from Windows to install it.""",
        docs=[("INSTALL.TXT", """
            Installing WinPlanner

            1. Unpack this archive into a temporary directory.
            2. In Windows, choose File, Run in Program Manager (Windows
               3.1) or Run on the Start menu (Windows 95).
            3. Type the path of SETUP.EXE in that directory and press
               Enter.
            4. Follow the steps. SETUP makes a program group.

            WinPlanner needs 2 MB of disk space and 4 MB of memory.
            """)],
    ),
    dict(
        name="QWIKCAT", vendor="ostrander", type="DATABASE", price="A$25",
        reldate=(1995, 12, 4), adddate=(1997, 2, 20),
        catname="QWIKCAT", filesize=110592, disknum=5,
        description="""Catalogues any collection - books, records, stamps,
            coins, tools - with fields you define yourself and reports you
            lay out on the screen.""",
        advert="",
        readme="""QWIKCAT is a simple database for collectors. Define the
            fields of your collection once and start typing.""",
        docs=[("QWIKCAT.DOC", """
            QWIKCAT 1.6

            Up to 40 fields per collection, 64,000 items per collection.
            Field types: text, number, date, yes/no, and a note of up to
            4,000 characters.

            F2 add    F3 find    F4 sort    F5 report    F10 menu

            Import: comma-delimited text or dBASE III files.
            Export: comma-delimited text.
            """)],
    ),
    dict(
        name="KEYWISE TYPING TUTOR", vendor="bramble", type="EDUCATION",
        price="$18", reldate=(1994, 8, 22), adddate=(1995, 1, 30),
        catname="KEYWISE", filesize=133120, disknum=5,
        description="""Learn to touch-type in thirty short lessons, with
            drills that adapt to the keys you miss most and a speed test
            with a certificate to print.""",
        advert="""Used in over 200 schools. Teacher's edition with class
            records: $45.""",
        readme="""KEYWISE teaches touch-typing. Each lesson takes about
            fifteen minutes.""",
        docs=[("LESSONS.DOC", """
            KEYWISE TYPING TUTOR

            Lessons  1-6    home row
            Lessons  7-14   top and bottom rows
            Lessons 15-20   numbers and symbols
            Lessons 21-30   speed building with real text

            KEYWISE remembers each pupil's progress. Start with
            KEYWISE /NEW to add a pupil.
            """)],
    ),
    dict(
        name="PIXPEEK", vendor="boreal", type="GRAPHICS", price="Free",
        reldate=(1996, 9, 9), adddate=(1996, 12, 2),
        catname="PIXPEEK", filesize=58368, disknum=7,
        description="""Views PCX, GIF, BMP and TGA pictures on any VGA or
            SVGA card, one at a time or as a slide show, and converts
            between the four formats.""",
        advert="""PIXPEEK est gratuit. Free for any use. Please pass it on
            unchanged.""",
        readme="""PIXPEEK is a free picture viewer and converter from Groupe
            Boréal Informatique, Montréal.""",
        docs=[("PIXPEEK.TXT", """
            PIXPEEK 1.2 - picture viewer

            PIXPEEK picture.gif          show one picture
            PIXPEEK *.pcx /S             slide show of all PCX files
            PIXPEEK in.bmp /C:out.pcx    convert

            While a picture is shown: + and - zoom, arrow keys pan,
            Esc ends.
            """)],
    ),
    dict(
        name="HEARTH & HOME BUDGET", vendor="kettle", type="HOME",
        price="$20", reldate=(1997, 1, 6), adddate=(1998, 10, 5),
        catname="HEARTH", filesize=97280, disknum=8,
        description="""A household budget that anyone can keep: income and
            bills by month, savings goals and a year-end summary, in plain
            words without accounting terms.

            Prints a one-page picture of where the money went.""",
        advert="""Written by a family for families. The registered version
            has a loan and mortgage planner and a check register that
            balances itself against your bank statement.""",
        readme="""HEARTH & HOME BUDGET helps a family plan and keep track of
            its money.""",
        docs=[("BUDGET.TXT", """
            HEARTH & HOME BUDGET - getting started

            1. List your monthly income (Income screen).
            2. List your regular bills and when they are due (Bills).
            3. Each week, enter what you spent (Spending). Use as few or
               as many categories as you like.
            4. At the end of the month look at the Summary screen.

            Your figures are kept in HEARTH.DAT. Copy it to a floppy now
            and then.
            """)],
    ),
    dict(
        name="QUILLTEXT", vendor="quill", type="TEXT", price="$45",
        reldate=(1993, 4, 19), adddate=(1997, 6, 9),
        catname="QUILLTXT", filesize=523264, disknum=2,
        description="""A complete word processor for DOS: pull-down menus,
            styles, headers and footers, footnotes, tables, mail merge and a
            100,000-word spelling dictionary. Reads and writes plain text
            and RTF.""",
        advert="""QUILLTEXT began in 1989 as a program for writing one book
            and has grown into the word processor of choice for thousands
            of writers, teachers and small offices. It runs in 512K on any
            PC, from the oldest XT to the newest desktop, and prints on
            more than 200 printers.

            What the registered version adds:
            |  - the 100,000-word dictionary and a thesaurus
            |  - footnotes and endnotes, numbered automatically
            |  - an index and table of contents generator
            |  - PostScript printing
            |  - a printed manual of 180 pages

            QUILLTEXT files are plain text with a small header, so nothing
            you write is ever locked into one program. RTF export moves
            your documents to Windows word processors with fonts, bold,
            italics and tables intact.

            Upgrades from any earlier version are $15. Site licences: ten
            copies for the price of five.""",
        readme="""QUILLTEXT is a word processor for DOS. Start it with
            QUILL, or QUILL filename to open a document.""",
        docs=[("QUILL.DOC", """
            QUILLTEXT 5.1 - Keys

            F1   help               Ctrl-B  bold
            F2   save               Ctrl-I  italics
            F3   open               Ctrl-U  underline
            F5   find / replace     Ctrl-S  styles
            F7   spell check        Ctrl-P  print
            F10  menu bar           Alt-X   exit

            Mail merge: write a letter with fields in braces, such as
            {NAME}, and a data file with one line per person; choose
            Merge from the File menu.
            """), ("FILE_ID.DIZ", """
            QUILLTEXT 5.1 - full-featured DOS word
            processor: styles, tables, footnotes,
            mail merge, spelling, RTF. 512K. From
            Quillfeather Press. $45 registration.
            """)],
    ),
    dict(
        name="TRAM JAM", vendor="harrowgate", type="GAMES", price="£5",
        reldate=(1995, 4, 1), adddate=(1995, 4, 1),
        catname="TRAMJAM", filesize=84992, disknum=3,
        description="""A puzzle game: slide the trams along their rails until
            the red tram can leave the depot. 120 puzzles from easy to
            fiendish.""",
        advert="",
        readme="""TRAM JAM - sliding tram puzzles. Runs on CGA, EGA and VGA.""",
        docs=[("TRAMJAM.TXT", """
            TRAM JAM

            Pick a tram with the arrow keys and Space, then slide it along
            its rails. Trams cannot turn or jump. Get the red tram out of
            the depot gate on the right.

            U undoes a move, R restarts the puzzle, N skips to the next.
            """)],
    ),
    dict(
        name="ZIPSCOUT", vendor="lindqvist", type="UTILITIES", price="SEK 100",
        reldate=(1998, 3, 23), adddate=(1998, 9, 14),
        catname="ZIPSCOUT", filesize=41472, disknum=2,
        description="""Looks inside ZIP archives without unpacking them:
            lists the files, shows text files in a viewer and tests the
            archive for damage.""",
        advert="""ZIPSCOUT also reads archives on CD-ROM and on read-only
            network drives, where an unpacker cannot write its work files.""",
        readme="""ZIPSCOUT lists and views the contents of ZIP archives.""",
        docs=[("ZIPSCOUT.DOC", """
            ZIPSCOUT 1.0

            ZIPSCOUT archive.zip        list the files in the archive
            ZIPSCOUT archive.zip /T     test every file's check sum
            ZIPSCOUT *.zip /F:name      find a file in many archives

            In the list, Enter shows a text file; Esc goes back.
            """)],
    ),
    dict(
        name="BATCHSMITH", vendor="corvid", type="PROGRAMMING", price="$12",
        reldate=(1994, 2, 14), adddate=(1996, 6, 18),
        catname="BATSMITH", filesize=36352, disknum=6,
        description="""Twenty small commands that make DOS batch files
            smarter: menus, yes/no questions, pauses with a time limit,
            date tests and string handling.""",
        advert="",
        readme="""BATCHSMITH is a set of helpers for batch files.""",
        docs=[("COMMANDS.TXT", """
            BATCHSMITH commands

            ASK "Back up now (Y/N)?"     sets ERRORLEVEL 1 for Y, 0 for N
            MENU choices.txt             shows a menu, ERRORLEVEL = choice
            WAITKEY 10                   waits up to ten seconds for a key
            ISDAY MON                    ERRORLEVEL 1 on Mondays
            STRLEN %1                    length of a word, as ERRORLEVEL

            Example:
              @ECHO OFF
              ASK "Back up now (Y/N)?"
              IF ERRORLEVEL 1 CALL BACKUP.BAT
            """)],
    ),
    dict(
        name="KINFOLK", vendor="okanagan", type="HOME", price="$25",
        reldate=None, adddate=(1996, 4, 29),
        catname="KINFOLK", filesize=267264, disknum=8,
        description="""Family tree software: people, families, events and
            sources, with ancestor and descendant charts, family group
            sheets and GEDCOM import and export.""",
        advert="""The author's release date is not known; this copy reached
            us on a club disk. Mail to the address given has been returned
            by the post office.""",
        readme="""KINFOLK keeps your family history. It reads and writes
            GEDCOM files, so your data can move to other genealogy
            programs.""",
        docs=[("KINFOLK.DOC", """
            KINFOLK

            Enter each person once; link them as parents, children and
            spouses. Events (birth, marriage, death and any you add) carry
            a date, a place and the source you found them in.

            Charts: ancestors (up to 6 generations), descendants, family
            group sheet, and a list of everyone sorted by surname.

            GEDCOM: File menu, Import or Export. Version 5.5 files.
            """)],
    ),
    dict(
        name="PRONTO EDIT", vendor="lanterns", type="TEXT", price="NZ$20",
        reldate=(1997, 8, 18), adddate=(1997, 8, 18),
        catname="PRONTO", filesize=62464, disknum=2,
        description="""A fast text editor for programmers and writers: files
            of any size, ten windows, column blocks, macros and a command
            line for search and replace.""",
        advert="""PRONTO EDIT loads a 2 MB file in under a second and never
            needs a swap file.""",
        readme="""PRONTO EDIT is a text editor. Type PE filename.""",
        docs=[("PRONTO.DOC", """
            PRONTO EDIT 2.3

            Ctrl-K B / Ctrl-K K   mark a block     Alt-1 .. Alt-0  windows
            Ctrl-K C              copy block       F9  record macro
            Ctrl-K V              move block       F10 play macro
            Ctrl-Q F              find             Esc command line
            Ctrl-Q A              find and replace

            The command line takes commands such as
              s/old/new/g     replace in the whole file
              :120            go to line 120
            """)],
    ),
    dict(
        name="NIGHTOWL BBS", vendor="ardentowl", type="COMMS", price="$65",
        reldate=(1995, 6, 26), adddate=(1998, 12, 7),
        catname="NOWLBBS", filesize=734208, disknum=6,
        description="""Bulletin board software for one to four telephone
            lines: message areas, file areas with upload checking, door
            programs, QWK mail and a sysop screen that shows every line at
            once. Runs under DOS or in a DOS window of OS/2 or Windows.""",
        advert="""NIGHTOWL BBS runs more than 1,500 boards on five
            continents. The unregistered copy is complete but limited to
            one line and shows a reminder at log-on.

            Registration removes the reminder and unlocks up to four lines
            on one PC; the multi-node licence ($150) allows up to 32 lines
            on a network.

            Call the Ardent Owl support board at (512) 555-0182 to see it
            in action, 24 hours a day, up to 33,600 bps.""",
        readme="""NIGHTOWL BBS is bulletin board software. Read INSTALL.DOC
            before you start: it takes about twenty minutes to set up a
            board.""",
        docs=[("INSTALL.DOC", """
            NIGHTOWL BBS - Installation

            1. Make a directory for the board, for example C:\\NOWL, and
               unpack all files into it.
            2. Run NOWLCFG. Enter the board's name, your name as sysop and
               the modem settings.
            3. Set up the message areas and file areas (Areas menu).
            4. Log on locally with NOWL /L to check everything.
            5. Start the board with NOWL and wait for the first caller.

            Door programs are run through DOOR.SYS or DORINFO1.DEF; both
            are written before each door starts.
            """)],
    ),
    dict(
        name="WORDHOARD", vendor="harrowgate", type="TEXT", price="£8",
        reldate=(1994, 9, 12), adddate=(1994, 9, 12),
        catname="WORDHRD", filesize=301056, disknum=2,
        description="""A spelling checker for text files with British and
            American dictionaries of 80,000 words each.""",
        advert="",
        readme="""WORDHOARD checks the spelling of plain text files.""",
        docs=[("WORDHRD.TXT", """
            WORDHOARD

            WORDHRD letter.txt        check with the British dictionary
            WORDHRD letter.txt /US    check with the American dictionary

            For each unknown word: R replace, I ignore, A add to your own
            dictionary (PERSONAL.DIC), Esc stop.
            """)],
    ),
    dict(
        name="MATH MEADOW", vendor="bramble", type="EDUCATION", price="$15",
        reldate=(1996, 1, 22), adddate=(1997, 10, 27),
        catname="MEADOW", filesize=201728, disknum=5,
        description="""Arithmetic practice for ages 5 to 10 with friendly
            animals: counting, adding, taking away, times tables and
            simple fractions.""",
        advert="""Parents can set the level and the length of each session
            and see a progress chart for each child.""",
        readme="""MATH MEADOW - arithmetic games for young children. Needs
            EGA or VGA.""",
        docs=[("PARENTS.TXT", """
            MATH MEADOW - for parents and teachers

            Press Ctrl-P on the title screen for the parents' menu:
              - add or remove a child
              - choose the level (1 to 8) and the session length
              - see each child's progress chart

            The animals never scold. A wrong answer gets a hint and a
            second try.
            """)],
    ),
    dict(
        name="HEXWRIGHT", vendor="lindqvist", type="PROGRAMMING",
        price="SEK 150", reldate=(1993, 11, 8), adddate=(1995, 11, 13),
        catname="HEXWRITE", filesize=45056, disknum=6,
        description="""A binary file editor: view and change any file in hex
            and text side by side, search for byte patterns, and compare
            two files.""",
        advert="",
        readme="""HEXWRIGHT edits files byte by byte. Be careful: it changes
            programs as easily as data.""",
        docs=[("HEXWRITE.DOC", """
            HEXWRIGHT 1.8

            HW file               edit a file
            HW file1 file2 /C     compare two files

            Tab    switch between the hex and text columns
            F5     find bytes (type hex digits) or text (in quotes)
            F2     save changes     F4  undo all changes
            Ctrl-G go to an offset
            """)],
    ),
    dict(
        name="SIGNWRIGHT", vendor="quill", type="GRAPHICS", price="$15",
        reldate=(1992, 3, 9), adddate=(1993, 12, 20),
        catname="SIGNWRT", filesize=72704, disknum=7,
        description="""Prints signs and banners in big letters on any
            dot-matrix printer.""",
        advert="",
        readme="""SIGNWRIGHT prints big letters for signs and banners.""",
        docs=[("SIGNWRT.TXT", """
            SIGNWRIGHT

            Type your text, choose a font and a size (1 to 8 inches high),
            then choose Banner (sideways on continuous paper) or Poster
            (pages to tape together). Twelve fonts are included.
            """)],
    ),
    dict(
        name="RECIPE RACK", vendor="kettle", type="HOME", price="Free",
        reldate=(1998, 11, 30), adddate=(1999, 2, 8),
        catname="RECIPE", filesize=51200, disknum=8,
        description="""Keeps your recipes and finds them by name or by what
            is in the cupboard. Scales any recipe to the number of
            servings.""",
        advert="""Freeware from Whistling Kettle Software, with 150 family
            recipes to start with.""",
        readme="""RECIPE RACK - a free recipe keeper.""",
        docs=[("RECIPES.TXT", """
            RECIPE RACK

            F2 new recipe    F3 find by name    F4 find by ingredient
            F5 scale         F6 print           Esc leave

            Find by ingredient: type what you have, separated by commas,
            for example "eggs, cheese, spinach".
            """)],
    ),
    dict(
        name="SKYBAR/2", vendor="thornbury", type="OS/2", price="£20",
        reldate=(1996, 7, 15), adddate=(1996, 11, 4),
        catname="", filesize=0, disknum=0, archive=False,
        description="""A launch bar for the OS/2 desktop with clocks for
            three time zones and a meter of free memory and disk space. Not
            on this disc: available from the author's BBS.""",
        advert="",
    ),
    dict(
        name="WinTidy", vendor="kestrel", type="WINDOWS", price="$15",
        reldate=(1998, 7, 27), adddate=(1998, 8, 10),
        catname="WINTIDY", filesize=143872, disknum=7,
        description="""Cleans up after Windows programs: finds left-over
            temporary files, empty directories and entries in WIN.INI that
            point to programs no longer installed.""",
        advert="""WinTidy shows everything it proposes to remove and keeps
            a copy, so any change can be undone.""",
        readme="""WinTidy runs under Windows 3.1 and Windows 95. Run
            WINTIDY.EXE from File Manager or Explorer.""",
        docs=[("WINTIDY.TXT", """
            WinTidy 1.1

            1. Press Scan. WinTidy lists what it has found in three groups:
               temporary files, empty directories, stale INI entries.
            2. Untick anything you want to keep.
            3. Press Clean. Removed items are kept in WINTIDY.BAK; choose
               Undo to put them back.
            """)],
    ),
    dict(
        name="TAPESAFE", vendor="tinderbox", type="UTILITIES", price="$29",
        reldate=(1993, 8, 16), adddate=(1994, 10, 3),
        catname="TAPESAFE", filesize=0, disknum=0, archive=False,
        description="""Backs up your hard disk to QIC-40 and QIC-80 tape
            drives on the floppy controller, with full, incremental and
            differential backups. Not included in this edition.""",
        advert="",
    ),
    dict(
        name="CLOCKWORK LIBRARY", vendor="koessler", type="PROGRAMMING",
        price="DM 60", reldate=(1996, 10, 21), adddate=(1997, 3, 24),
        catname="CLOCKLIB", filesize=287744, disknum=6,
        description="""A library of over 300 routines for the common DOS C
            compilers: windows, menus, data entry fields, mouse support,
            date arithmetic and a small database engine for dBASE III files,
            with full source code for registered users.

            The routines are grouped in eleven modules that can be linked
            separately, so a program pays only for what it uses; a typical
            menu-driven program with data entry grows by about 40K. Every
            routine is described in the reference (CLOCKLIB.DOC) with its
            parameters, its return value, the errors it can report and a
            short example. The window module keeps its own copy of the
            screen, so windows can be moved, hidden and restored without
            the calling program redrawing anything. The data entry module
            offers pictures for dates, numbers, telephone numbers and
            upper-case codes, and calls a function of your own to check
            each field. The database module reads and writes dBASE III
            tables and memo files and builds simple indexes; it does not
            lock records, so it is meant for single-user programs.""",
        advert="""Registered users receive the source code, a printed
            reference and free updates for one year.""",
        readme="""CLOCKWORK LIBRARY is a C function library for DOS
            programs. The shareware edition contains the small and large
            model libraries without source code.""",
        docs=[("CLOCKLIB.DOC", """
            CLOCKWORK LIBRARY 3.2 - Reference (extract)

            int cw_window(int top, int left, int bottom, int right,
                          int attr, const char *title);
                Opens a window and returns its handle, or -1 when no
                memory is left. The screen under it is saved.

            void cw_close(int handle);
                Closes a window and restores the screen under it.

            int cw_field(int row, int col, char *buf, const char *pic,
                         int (*valid)(const char *));
                Edits buf at row, col with the picture pic. Returns the
                key that ended the edit (Enter, Esc, Up, Down).

            long cw_date(int year, int month, int day);
                The day number of a date, for date arithmetic.

            Link CLOCKS.LIB (small model) or CLOCKL.LIB (large model).
            """), ("FILE_ID.DIZ", """
            CLOCKWORK LIBRARY 3.2 for DOS C
            compilers: 300+ routines - windows,
            menus, data entry, mouse, dates and a
            dBASE III engine. Kössler, München.
            """)],
    ),
    dict(
        name="GARDEN PLANNER", vendor="ravel", type="HOME", price="£12",
        reldate=(1997, 2, 10), adddate=(1998, 4, 20),
        catname="GARDEN", filesize=166912, disknum=8,
        description="""Plan your garden on the screen: draw the beds, choose
            from 600 plants and see when to sow, plant out and harvest. A
            calendar of jobs for each month.""",
        advert="""The plant list is written for the British climate; a list
            for North American zones 3 to 9 comes with the registered
            version.""",
        readme="""GARDEN PLANNER draws your garden and tells you what to do
            in it each month.""",
        docs=[("GARDEN.TXT", """
            GARDEN PLANNER

            1. Draw your plot (Plot menu) with the arrow keys: each square
               is one foot.
            2. Choose a plant from the list (F4) and place it in a bed.
            3. The calendar (F6) lists the jobs for each month.

            Plants that dislike each other are marked with a ! when they
            are placed side by side.
            """)],
    ),
    dict(
        name="LABELMAKER", vendor="pickering", type="BUSINESS", price="$15",
        reldate=(1994, 12, 5), adddate=(1995, 3, 20),
        catname="LABELMKR", filesize=78848, disknum=4,
        description="""Prints address labels, disk labels and name badges
            from lists typed in or read from dBASE and comma-delimited
            files.""",
        advert="",
        readme="""LABELMAKER prints labels of all kinds.""",
        docs=[("LABELS.DOC", """
            LABELMAKER 1.5

            Choose a label layout (sizes for the common label sheets are
            built in, or measure your own), then a list: type it in, or
            read a dBASE III or comma-delimited file. Print a test page on
            plain paper first and hold it against the labels.
            """)],
    ),
    dict(
        name="WINDCHIME", vendor="okanagan", type="GAMES", price="$8",
        reldate=(1996, 3, 18), adddate=(1996, 4, 29),
        catname="WCHIME", filesize=93184, disknum=3,
        description="""A memory game with music: the chimes play, you play
            them back.""",
        advert="",
        readme="""WINDCHIME - a memory game with music. Sound card or PC
            speaker.""",
        docs=[("WCHIME.TXT", """
            WINDCHIME

            Listen to the chimes, then play the tune back with the keys 1
            to 8 (or click the chimes). Each round adds one note.
            """)],
    ),
]

# ---------------------------------------------------------------------------
# Supplement: further products for the merge at start-up.

SUPPLEMENT = [
    dict(
        name="TIDEWATCH", vendor="lanterns", type="HOME", price="NZ$15",
        reldate=(1999, 1, 25), adddate=(1999, 2, 22),
        catname="TIDEWTCH", filesize=61440, disknum=8,
        enteredby="UPDATE 99/1",
        description="""Tide tables for 400 ports around New Zealand,
            Australia and the Pacific islands, with sunrise, sunset and moon
            phases, for any year from 1990 to 2020.""",
        advert="""The tide predictions are computed from harmonic constants
            for each port; they are good to about ten minutes and are not
            for navigation.

            TIDEWATCH prints a month on one page, a week on a card that
            fits a tackle box, or a year's high tides for one port. Ports
            can be grouped, so a sailor can see the tides of a whole
            coast on one screen.

            Registered users receive the constants for a further 1,200
            ports in Asia and the Americas, and may ask for ports that are
            still missing: we add them in the next update free of charge.

            TIDEWATCH runs on any PC with 384K of memory and a hard disk;
            the port data take 600K of disk space. A coprocessor makes the
            calculations about four times faster but is not needed.

            Please send your registration to Nine Lanterns Software in
            Wellington, or register by telephone with a credit card.""",
    ),
    dict(
        name="DISKMAP 3", vendor="corvid", type="UTILITIES", price="$15",
        reldate=(1998, 12, 14), adddate=(1999, 2, 22),
        catname="DISKMAP3", filesize=52224, disknum=1,
        enteredby="UPDATE 99/1",
        description="""Version 3 of DISKMAP: disk space maps now include
            network drives and CD-ROMs, and the map can be saved as a text
            report.""",
        advert="",
    ),
    dict(
        name="QUICKSHELF", vendor="verbeek", type="DATABASE", price="Free",
        reldate=(1998, 10, 5), adddate=(1999, 2, 22),
        catname="", filesize=0, disknum=0,
        enteredby="UPDATE 99/1",
        description="""A card file for books with ISBN checking.""",
        advert="""Ask the author for a copy; it is not yet on a library
            disk.""",
    ),
]


# ---------------------------------------------------------------------------
# Archive documents common to every product.

def archive_documents(product, vendor):
    """(member name, text) for each file in the product's archive."""
    name, price = product["name"], product["price"]
    contact = [vendor["name"]] + [line for line in vendor["address"] if line]
    contact.append(vendor["country"])
    free = price.lower().startswith("free")
    files = ["README.TXT", "ORDER.TXT"] + [d[0].replace("/", "\\") for d in product.get("docs", [])]

    readme = [name, "=" * len(name), ""]
    readme += _wrap(product["readme"]) + ["", "Files in this archive:"]
    readme += ["  " + f for f in files] + [""]
    if free:
        readme += ["This program is free. You may copy it and give it away, as long",
                   "as all its files stay together and unchanged."]
    else:
        readme += ["This is a shareware program. You may try it for 30 days; if you",
                   "go on using it after that, please register (see ORDER.TXT)."]
    readme += [""] + contact + ["Telephone " + vendor["phones"]]
    if vendor.get("web"):
        readme.append(vendor["web"])

    if free:
        order = [f"{name} - how to get a copy on disk", ""]
        order += _wrap(f"{name} is free. If you would like it on a disk by post, send a "
                       "blank formatted disk and a stamped addressed envelope to:")
        order += [""] + ["    " + line for line in contact]
        order += ["", "Thank you for passing this program on unchanged."]
    else:
        heading = f"{name} - ORDER FORM"
        order = [heading, "-" * len(heading), ""]
        order += _wrap(f"Please send me the registered version of {name}.")
        order += ["", "Registration fee " + "." * 20 + " " + price, "",
                  "Name    " + "_" * 44,
                  "Address " + "_" * 44,
                  "        " + "_" * 44,
                  'Disk size (circle one):   3.5"    5.25"', "",
                  "Send this form with your payment to:", ""]
        order += ["    " + line for line in contact]
        order += ["", "Telephone " + vendor["phones"], ""]
        order += _wrap("Registered users receive the latest version, printed documentation "
                       "where available, and support by post or telephone.")
    return ([("README.TXT", "\n".join(readme)), ("ORDER.TXT", "\n".join(order))]
            + list(product.get("docs", [])))


def _wrap(text, width=66):
    """Lines of at most width characters, broken between words."""
    lines, line = [], ""
    for word in text.split():
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    if line:
        lines.append(line)
    return lines


# ---------------------------------------------------------------------------
# The disc's instructions file.

README = r"""
╔════════════════════════════════════════════════════════════════════════════╗
║                        TOBRIX PRODUCTS DIRECTORY                           ║
║             Shareware library disc  -  Edition 12, March 1999              ║
║                           Published by Vantry                              ║
╚════════════════════════════════════════════════════════════════════════════╝

This disc holds the Tobrix Products Directory: a catalogue of 41 shareware
and freeware programs from authors in seven countries, together with the
programs' archives. The directory program finds a product by its name, its
vendor, its type or its library file name, lists what is new since a date,
searches every entry for a word, and copies a product's archive to your own
disk or shows the documents inside it before you install anything.

WHAT IS ON THIS DISC

  TOBRIX.DBF, TOBRIX.DBT   the catalogue (a dBASE III table and memo file)
  DBTYPES.DBF              the product types and what each one means
  README                   this file
  ARCHIVES                 one ZIP archive per product, named after the
                           product's library file name, e.g. DISKMAP.ZIP

A few products are listed but not on this disc. Their entries say "Product
not on disc", or show a file size of 0 in the browse list; order them from
their vendors.

STARTING THE DIRECTORY

The program writes its index files and a small file of saved answers
(DEFAULT.MEM) into its own folder. Copy the catalogue files to a folder on
your hard disk, put the program (tobrix, or a link to it) and the unzip
program in the same folder, and type

    tobrix            or, for black-and-white colours,    tobrix /M

in that folder. The first start builds the index files; the screen shows
"Indexing by: type, name, ..." while it works.

THE ARCHIVE FOLDER

When you copy (C) or view (V) a product, the program asks where its ZIP
file is. Give the drive and folder that hold the archives, for example
C:\TOBRIX\ARCHIVES. Drive C: is the root of your file system, so the folder
/home/pat/tobrix/ARCHIVES is C:\HOME\PAT\TOBRIX\ARCHIVES. Your answers are
kept in DEFAULT.MEM and offered again the next time.

THE MAIN MENU  (type the number or letter)

  1  Program name lookup     the first few letters of the program's name
  2  Vendor lookup           the first few letters of the vendor's name
  3  File type lookup        pick a type from the list of types
  4  Library file name       the first letters of the archive name
  5  Products produced after a date     mm/dd/yy; blank: the newest first
  6  Recent changes          entries updated on or after a date
  7  Browse entire directory by type of product
  8  Free text search        a word or phrase anywhere in an entry
  9  Create index files      rebuilds the index files
  0  Reports, documentation, and data conversion
  H  About this program, Vantry, and distributors
  R  Return                  leaves the program, as do Esc and Enter

Leave a lookup field blank to start at the first entry; Esc in a field
goes back to the menu. Library file names are stored in upper case.

THE PRODUCT SCREEN

  N, PgDn, Enter, Down    next entry          Home   first entry
  P, PgUp, Up             previous entry      End    last entry
  M                       scroll the additional information (Esc closes)
  V                       view the documents inside the product's archive
  C                       copy the product's archive to a folder of yours
  X, Esc                  back to the menu or the browse list

Paging runs on through the whole catalogue in the order of the lookup;
after a free text search it visits only the entries that matched.

THE TYPE LIST (choice 3)

Up, Down, PgUp, PgDn, Home and End move the highlight, and a letter jumps
to the first type that begins with it. Enter shows the first product of the
highlighted type; Esc goes back to the menu.

THE BROWSE LIST (choice 7)

Up, Down, PgUp and PgDn move through the list; Ctrl-PgUp and Ctrl-PgDn go
to its first and last lines, Left and Right to another column. Enter shows
the highlighted product; Esc goes back to the menu.

READING A PRODUCT'S DOCUMENTS (V on the product screen)

The archive is unpacked into the work folder $.TMP and its files are
listed. Highlight a file and press Enter to read it or P to print it. While
reading, the arrow keys, PgUp and PgDn move, Ctrl-PgUp and Ctrl-PgDn go to
the start and the end, and Esc closes the file. Esc in the list deletes the
unpacked files and goes back to the product.

REPORTS (choice 0)

  1  TYPELIST.TXT   every product on the disc by type, with descriptions
  2  DISKLIST.TXT   one line per product, by library disk number
  3  DATABASE.COL   the catalogue as fixed-width text
  4  DATABASE.DEL   the catalogue as comma-delimited text
  5  print this file           6  read this file

The files are written into the program's folder.

ABOUT SHAREWARE

Shareware is software you may try before you pay for it. If you go on using
a shareware program after its trial period, register it with its author:
the fee pays for the next version. Freeware is free to use. Vantry collects
no fees for the authors; send your registration to the address in the
product's entry or in its ORDER.TXT. Vantry has tested every archive on
this disc but cannot answer for the programs themselves.

Vantry, P.O. Box 555, Lantern Falls, OR 97999, USA
Telephone (503) 555-0100, fax (503) 555-0101, www.vantry.example.com
"""
