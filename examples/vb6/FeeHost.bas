Attribute VB_Name = "FeeHost"
' A host application's day in miniature, in Visual Basic 6. Not built on the project's machine
' (it has no VB6): add this module to a project and put the windows-x86 DLLs beside the EXE.
' VB6 calls with the stdcall convention, which is what the libraries use; a Long is 32 bits.
' A buffer is passed as its first element, ByRef: the library writes from there on.
Option Explicit

Private Const VENTRIX_OK As Long = 1   ' the controller library: 1 is success
Private Const VENTRIX_RECORD_SIZE As Long = 14   ' as in ventrix.h
Private Const TAGWELL_OK As Long = 0   ' the card reader library: 0 is success
' Buffer sizes, as tagwell.h names them.
Private Const TAGWELL_SERIAL_SIZE As Long = 4
Private Const TAGWELL_KEY_SIZE As Long = 6
Private Const TAGWELL_BLOCK_SIZE As Long = 16

Private Declare Function Pelmora_GetRcdTotalNum Lib "Ventrix.dll" (ByVal port As Long, _
    ByVal addr As Long, ByRef first As Long, ByRef second As Long, ByRef third As Long) As Long
Private Declare Function Pelmora_GetRecentRcd Lib "Ventrix.dll" (ByVal port As Long, _
    ByVal addr As Long, ByRef record As Byte) As Long
Private Declare Function Pelmora_AddList Lib "Ventrix.dll" (ByVal port As Long, _
    ByVal addr As Long, ByRef entries As Byte, ByVal count As Long) As Long

Private Declare Function RFGetGuid Lib "Tagwell.dll" (ByVal ignored As Long, _
    ByRef serial As Byte) As Long
Private Declare Function RFLoadKey Lib "Tagwell.dll" (ByVal ignored As Long, _
    ByVal ignored2 As Long, ByVal sector As Long, ByRef key As Byte) As Long
Private Declare Function RFReadChar Lib "Tagwell.dll" (ByVal ignored As Long, _
    ByVal block As Long, ByRef data As Byte, ByVal ignored4 As Long) As Long

Private Function Hex2(bytes() As Byte) As String
    Dim i As Integer
    For i = LBound(bytes) To UBound(bytes)
        Hex2 = Hex2 & Right$("0" & Hex$(bytes(i)), 2)
    Next i
End Function

Public Sub Main()
    Const PORT As Long = 3
    Const ADDR As Long = 1
    Dim first As Long, second As Long, third As Long
    Dim record(VENTRIX_RECORD_SIZE - 1) As Byte
    Dim serial(TAGWELL_SERIAL_SIZE - 1) As Byte
    Dim key(TAGWELL_KEY_SIZE - 1) As Byte
    Dim block(TAGWELL_BLOCK_SIZE - 1) As Byte
    Dim i As Integer

    If Pelmora_GetRcdTotalNum(PORT, ADDR, first, second, third) <> VENTRIX_OK Then
        Debug.Print "counters: the controller did not answer"
        Exit Sub
    End If
    Debug.Print "counters: "; first; second; third

    If Pelmora_GetRecentRcd(PORT, ADDR, record(0)) = VENTRIX_OK Then
        Debug.Print "newest record: "; Hex2(record)
    End If

    If RFGetGuid(0, serial(0)) <> TAGWELL_OK Then
        Debug.Print "card: none on the reader"
        Exit Sub
    End If
    Debug.Print "card: "; Hex2(serial)

    For i = 0 To 5
        key(i) = &HFF
    Next i
    If RFLoadKey(0, 0, 1, key(0)) = TAGWELL_OK Then
        If RFReadChar(0, 4, block(0), 0) = TAGWELL_OK Then Debug.Print "block 4: "; Hex2(block)
    End If

    ' The serial is already in the byte order a list entry takes.
    If Pelmora_AddList(PORT, ADDR, serial(0), 1) = VENTRIX_OK Then Debug.Print "list: card added"
End Sub
